/*
 * Keeps one tracker's numbers behind its own mutex. The display calls Start on append, the writing
 * side calls Add and then MarkDone or MarkFailed, and the render thread copies the whole state
 * through Snapshot.
 */
#include "service/progress_tracker.h"

#include <utility>

namespace velk::progress {

Tracker::Tracker(std::string message, std::int64_t total) {
  s_.message = std::move(message);
  s_.total = total;
}

void Tracker::Start(Clock::time_point now) {
  std::lock_guard lock(mu_);
  s_.start = now;
}

void Tracker::Add(std::int64_t amount) {
  std::lock_guard lock(mu_);
  if (s_.state != TrackerState::kRunning) return;
  s_.value += amount;
}

void Tracker::MarkDone() {
  std::lock_guard lock(mu_);
  // The total becomes the counted bytes; with no state check, a failed tracker can still be marked
  // done here.
  s_.total = s_.value;
  s_.state = TrackerState::kDone;
  s_.stop = Clock::now();
}

void Tracker::MarkFailed() {
  std::lock_guard lock(mu_);
  if (s_.state != TrackerState::kRunning) return;
  s_.total = s_.value;
  s_.state = TrackerState::kFailed;
  s_.stop = Clock::now();
}

TrackerSnapshot Tracker::Snapshot() const {
  std::lock_guard lock(mu_);
  return s_;
}

bool Tracker::Running() const {
  std::lock_guard lock(mu_);
  return s_.state == TrackerState::kRunning;
}

}  // namespace velk::progress
