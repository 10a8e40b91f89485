// Where the parser writes: each write reaches its stream at once.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "util/output.h"

namespace velk::cli {

struct Streams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

using velk::Write;

// The streams of the run in progress, for the parser's own commands: they
// are attached once to a tree that may be run again on other streams.
const Streams& CurrentStreams();
void SetCurrentStreams(const Streams& io);

// A large piece with one system call (more only when the descriptor takes
// part of it), past the stream's buffer, which is emptied first. A failure
// is not reported.
inline void WriteDirect(std::FILE* stream, std::string_view text) {
  std::fflush(stream);
  int fd = fileno(stream);
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace velk::cli
