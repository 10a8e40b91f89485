// Where the parser writes: each write reaches its stream at once.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace velk::cli {

struct Streams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

inline void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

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
