// One file's tracker: the numbers a progress line is drawn from. The download
// thread feeds and marks it while the render thread reads it, so it guards
// itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace velk::progress {

using Clock = std::chrono::steady_clock;

enum class TrackerState { kRunning, kDone, kFailed };

// A consistent copy of a tracker at one moment.
struct TrackerSnapshot {
  std::string message;
  std::int64_t total = 0;  // bytes; 0 means no total
  std::int64_t value = 0;  // bytes
  TrackerState state = TrackerState::kRunning;
  Clock::time_point start;
  Clock::time_point stop;  // meaningful once done or failed
};

class ProgressDisplay;

// Value, total and speed are byte amounts.
class Tracker {
 public:
  // `total` is 0 when the size is not known.
  Tracker(std::string message, std::int64_t total);

  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  // Ignored once done or failed. Reaching a known total does not make it
  // done: only its owner knows whether the bytes it counted made a whole.
  void Add(std::int64_t amount);
  void MarkDone();
  // Only a running tracker can fail.
  void MarkFailed();

  TrackerSnapshot Snapshot() const;
  bool Running() const;

 private:
  friend class ProgressDisplay;
  // Appending to a display starts the clock.
  void Start(Clock::time_point now);

  mutable std::mutex mu_;
  TrackerSnapshot s_;
};

}  // namespace velk::progress
