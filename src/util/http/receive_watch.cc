#include "util/http/receive_watch.h"

#include <dlfcn.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace velk::http {
namespace {

thread_local StallClock* current_clock = nullptr;

}  // namespace

ScopedReceiveWatch::ScopedReceiveWatch(StallClock* clock) : previous_(current_clock) { current_clock = clock; }

ScopedReceiveWatch::~ScopedReceiveWatch() { current_clock = previous_; }

}  // namespace velk::http

// Takes the place of the C library's recv for the whole program (the link
// exports it): libcurl reads every connection, TLS and proxy tunnels
// included, through it.
extern "C" ssize_t recv(int socket, void* buffer, std::size_t length, int flags) {
  using Recv = ssize_t (*)(int, void*, std::size_t, int);
  static const auto real = reinterpret_cast<Recv>(dlsym(RTLD_NEXT, "recv"));
  if (!real) {
    errno = ENOSYS;
    return -1;
  }
  const ssize_t received = real(socket, buffer, length, flags);
  if (received > 0 && velk::http::current_clock) velk::http::current_clock->BytesArrived();
  return received;
}
