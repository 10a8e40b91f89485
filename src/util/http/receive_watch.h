// Every byte a transfer receives, as it arrives.
//
// libcurl hands over a status, header or chunk-size line only once it is
// whole, and counts only body bytes, so a peer that sends a line a byte at a
// time would look quiet however steadily its bytes come. The client takes
// note where libcurl takes the bytes from the connection, at recv, which the
// program stands in for. The watch would be unneeded were libcurl to report
// each receipt of bytes (its progress callback with a count of raw bytes).
#pragma once

#include "util/http/stall_clock.h"

namespace velk::http {

// Tells `clock` of every byte received on this thread while it lives; a
// transfer runs on the thread that made it.
class ScopedReceiveWatch {
 public:
  explicit ScopedReceiveWatch(StallClock* clock);
  ~ScopedReceiveWatch();
  ScopedReceiveWatch(const ScopedReceiveWatch&) = delete;
  ScopedReceiveWatch& operator=(const ScopedReceiveWatch&) = delete;

 private:
  StallClock* previous_;
};

}  // namespace velk::http
