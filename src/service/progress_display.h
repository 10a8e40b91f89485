// The terminal progress display: one line per tracker, redrawn in place by a
// render loop on a thread of its own. It guards its own state, so trackers can
// be appended and a stop requested while it draws.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/progress_tracker.h"

namespace velk::progress {

struct DisplaySettings {
  // Stop rendering once trackers exist and none of them is running.
  bool auto_stop = false;
  // Columns to cut lines to, or none; when unset, the output's terminal width
  // is used if it is a terminal. Asked when rendering begins and every 100 ms.
  std::function<std::optional<int>()> width;
};

// The column count of the terminal behind `out`, or none when it is not one.
std::optional<int> TerminalWidth(std::FILE* out);

class ProgressDisplay {
 public:
  explicit ProgressDisplay(DisplaySettings settings, std::FILE* out = stdout);

  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // Starts the tracker's clock; it is drawn from the next redraw on.
  void AppendTracker(std::shared_ptr<Tracker> tracker);

  // Redraws until the display stops, then returns. Runs once per display: a
  // later call, or one after Stop, returns at once without drawing.
  void Render();

  // Ends rendering after one last redraw of the current state. Does not wait;
  // a stop before Render begins makes Render return without drawing.
  void Stop();

 private:
  enum class Phase { kIdle, kRendering, kStopped };

  // One redraw; returns whether every appended tracker has finished.
  bool Redraw();
  std::optional<int> MeasureWidth() const;

  const DisplaySettings settings_;
  std::FILE* const out_;

  std::mutex mu_;
  std::condition_variable wake_;
  Phase phase_ = Phase::kIdle;
  bool stop_requested_ = false;
  std::vector<std::shared_ptr<Tracker>> trackers_;

  // Used by the render loop alone.
  struct Marker {
    std::int64_t step = 0;
    std::optional<Clock::time_point> last_step;
  };
  std::vector<Marker> markers_;
  std::size_t lines_drawn_ = 0;
  std::optional<int> width_;
  Clock::time_point width_measured_;
};

}  // namespace velk::progress
