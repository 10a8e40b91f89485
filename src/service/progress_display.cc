/*
 * Draws one line per tracker and rewrites them in place. Render moves the phase from idle to
 * rendering, then sleeps for up to 250 ms or until Stop wakes it, and redraws. It repeats until a
 * stop or, with auto_stop, until no tracker is running. Redraw copies every snapshot under the
 * mutex and builds the frame outside it. The markers, the drawn-line count and the width are used
 * only by the render loop, so they take no lock.
 */
#include "service/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

#include "service/progress_text.h"
#include "util/text/display_width.h"

namespace velk::progress {
namespace {

using namespace std::chrono_literals;

// Characters of the bar, its "[" and "]" included.
constexpr int kBarLength = 25;
constexpr auto kRedrawEvery = 250ms;
constexpr auto kMeasureWidthEvery = 100ms;
// A marker steps at most once per 125 ms; with redraws 250 ms apart it moves one cell on each
// redraw.
constexpr auto kMarkerStepAtMost = 125ms;

std::string LineOf(const TrackerSnapshot& t, Clock::time_point now, int bar_length, int marker_position) {
  const std::string message = CleanMessage(t.message);
  const auto elapsed = std::max(now - t.start, Clock::duration::zero());
  if (t.state == TrackerState::kRunning) {
    return RunningLine(message, t.value, t.total, elapsed, bar_length, marker_position);
  }
  return FinalLine(message, t.state == TrackerState::kFailed, t.value,
                   std::max(t.stop - t.start, Clock::duration::zero()), elapsed);
}

}  // namespace

std::optional<int> TerminalWidth(std::FILE* out) {
  const int fd = fileno(out);
  if (fd < 0 || !isatty(fd)) return std::nullopt;
  winsize size{};
  // Zero columns counts as unknown, so lines are not cut down to nothing.
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

ProgressDisplay::ProgressDisplay(DisplaySettings settings, std::FILE* out)
    : settings_(std::move(settings)), out_(out) {}

void ProgressDisplay::AppendTracker(std::shared_ptr<Tracker> tracker) {
  tracker->Start(Clock::now());
  std::lock_guard lock(mu_);
  trackers_.push_back(std::move(tracker));
}

void ProgressDisplay::Stop() {
  std::lock_guard lock(mu_);
  stop_requested_ = true;
  wake_.notify_all();
}

std::optional<int> ProgressDisplay::MeasureWidth() const {
  return settings_.width ? settings_.width() : TerminalWidth(out_);
}

void ProgressDisplay::Render() {
  {
    std::lock_guard lock(mu_);
    if (phase_ != Phase::kIdle) return;
    if (stop_requested_) {
      phase_ = Phase::kStopped;
      return;
    }
    phase_ = Phase::kRendering;
  }
  width_ = MeasureWidth();
  width_measured_ = Clock::now();

  auto next = Clock::now() + kRedrawEvery;
  for (;;) {
    bool stopping = false;
    {
      std::unique_lock lock(mu_);
      // Stop sets its flag under this same mutex, so its notify cannot slip in between the
      // predicate check and the wait.
      wake_.wait_until(lock, next, [&] { return stop_requested_; });
      stopping = stop_requested_;
    }
    // The display redraws even when stopping, which gives the last frame of the current state.
    const bool finished = Redraw();
    if (stopping || (settings_.auto_stop && finished)) break;
    // Counted from the redraw itself, so redraws never bunch up after a delay.
    next = Clock::now() + kRedrawEvery;
  }
  std::lock_guard lock(mu_);
  phase_ = Phase::kStopped;
}

bool ProgressDisplay::Redraw() {
  std::vector<TrackerSnapshot> snapshots;
  {
    std::lock_guard lock(mu_);
    snapshots.reserve(trackers_.size());
    for (const auto& t : trackers_) snapshots.push_back(t->Snapshot());
  }
  // With no trackers nothing is written and false is returned, so auto_stop keeps waiting for the
  // first tracker.
  if (snapshots.empty()) return false;

  const auto now = Clock::now();
  if (now - width_measured_ >= kMeasureWidthEvery) {
    width_ = MeasureWidth();
    width_measured_ = now;
  }
  markers_.resize(snapshots.size());

  std::string frame;
  // Each pair moves the cursor up one line and erases it; two lines drawn last time give two
  // pairs, which lead back to the first line.
  for (std::size_t i = 0; i < lines_drawn_; ++i) frame += "\x1b[A\x1b[K";
  bool finished = true;
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    Marker& m = markers_[i];
    // On its first draw a marker only stamps its time and stays at step 0.
    if (!m.last_step) {
      m.last_step = now;
    } else if (now - *m.last_step >= kMarkerStepAtMost) {
      ++m.step;
      m.last_step = now;
    }
    const int position = BouncePosition(m.step, kBarLength - 2);
    std::string line = LineOf(snapshots[i], now, kBarLength, position);
    if (width_) line = CutToWidth(line, *width_);
    frame += line + "\n";
    if (snapshots[i].state == TrackerState::kRunning) finished = false;
  }
  lines_drawn_ = snapshots.size();
  std::fwrite(frame.data(), 1, frame.size(), out_);
  std::fflush(out_);
  return finished;
}

}  // namespace velk::progress
