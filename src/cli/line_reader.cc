/*
 * Reads one line from a descriptor with raw read calls.
 */
#include "cli/line_reader.h"

#include <unistd.h>

#include <cerrno>

namespace velk::cli {

std::string ReadLine(int fd) {
  std::string line;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried. Any other failure, or the end of input, returns
    // what was collected.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return line;
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    if (auto lf = chunk.find('\n'); lf != std::string_view::npos) {
      line.append(chunk.substr(0, lf + 1));
      return line;
    }
    line.append(chunk);
  }
}

}  // namespace velk::cli
