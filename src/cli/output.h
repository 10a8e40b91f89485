// Where the command tree writes, the parser and the handlers alike: each
// write reaches its stream at once.
#pragma once

#include <cstdio>

#include "util/os/output.h"

namespace velk::cli {

struct Streams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

using velk::Write;

// The streams of the run in progress, for every handler, the parser's own
// commands' too: handlers are attached once to a tree that may be run again
// on other streams.
const Streams& CurrentStreams();
void SetCurrentStreams(const Streams& io);

}  // namespace velk::cli
