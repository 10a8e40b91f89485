#include "util/os/output.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace velk {
namespace {

constexpr int kCauseUnknown = -1;

// The errno of the first failed write, 0 while none; written from the
// download's threads too.
std::atomic<int> first_failure{0};

void NoteFailure(int error) {
  int none = 0;
  first_failure.compare_exchange_strong(none, error == 0 ? kCauseUnknown : error);
}

}  // namespace

void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  if (std::fflush(stream) != 0) NoteFailure(errno);
}

void WriteDirect(std::FILE* stream, std::string_view text) {
  if (std::fflush(stream) != 0) NoteFailure(errno);
  int fd = fileno(stream);
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      NoteFailure(n < 0 ? errno : 0);
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::optional<std::string> OutputFailure() {
  for (std::FILE* stream : {stdout, stderr}) {
    if (std::fflush(stream) != 0) NoteFailure(errno);
    // A write past this file's functions failed without telling why.
    if (std::ferror(stream)) NoteFailure(kCauseUnknown);
  }
  const int error = first_failure.load();
  if (error == 0 || error == EPIPE) return std::nullopt;
  if (error == kCauseUnknown) return "write error";
  return "write error: " + std::string(std::strerror(error));
}

}  // namespace velk
