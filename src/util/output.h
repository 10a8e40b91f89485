// Writing to a standard stream so that each write reaches it at once: a
// prompt shows before its reply is read, a message before a progress line.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace velk {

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

}  // namespace velk
