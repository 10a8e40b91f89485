// Notices a transfer that has brought no byte for too long. A slow transfer
// that keeps moving never stalls, however long it takes.
#pragma once

#include <chrono>

namespace velk {

class StallClock {
 public:
  using Clock = std::chrono::steady_clock;

  explicit StallClock(std::chrono::seconds limit) : limit_(limit) {}

  void BytesArrived() { last_ = Clock::now(); }

  // Whether the limit has run out since the last bytes. Before the
  // connection stands nothing counts: connecting has limits of its own.
  bool Stalled(bool connected) {
    if (!connected) {
      last_ = Clock::now();
      return false;
    }
    return Clock::now() - last_ >= limit_;
  }

 private:
  std::chrono::seconds limit_;
  Clock::time_point last_ = Clock::now();
};

}  // namespace velk
