// Where the parser writes: each write reaches its stream at once.
#pragma once

#include <cstdio>

#include "util/output.h"

namespace velk::cli {

struct Streams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

using velk::Write;

}  // namespace velk::cli
