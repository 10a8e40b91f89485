// The texts of a progress line, as pure functions of a tracker's numbers and
// the time that has passed, so they can be checked without a terminal or clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk::progress {

using std::chrono::nanoseconds;

// Rounds a non-negative duration to a multiple of `unit`, halves up.
nanoseconds RoundDuration(nanoseconds d, nanoseconds unit);

// 512B, 1.50KB, 23.46MB ... PB: decimal units.
std::string ByteAmount(std::int64_t bytes);

// 12.345678s, 2m5.25s, 1h0m3.5s, 850.5ms, 1.5µs, 7ns; 0s for zero or less.
std::string DurationText(nanoseconds d);

// "%5.2f%%" of value over total; " ??? " without a total (total <= 0).
std::string PercentText(std::int64_t value, std::int64_t total);

// Where the "<#>" marker stands after `step` redraws on a bar of `cells`
// cells: from the left end to the right end and back again.
int BouncePosition(std::int64_t step, int cells);

// "[" + cells + "]", `length` characters in all. With a total the cells fill
// with "#"; without one "<#>" stands at `marker_position` over the "." cells.
std::string BarText(std::int64_t value, std::int64_t total, int length, int marker_position);

// "; ~ETA: 17s", or nothing when the rounded ETA is one second or less.
std::string EtaPart(std::int64_t value, std::int64_t total, nanoseconds elapsed);

// "; 10.00MB/s", or nothing until the rounded elapsed time exceeds 1µs.
std::string SpeedPart(std::int64_t value, nanoseconds elapsed);

// A tab becomes four blanks and a carriage return is dropped.
std::string CleanMessage(std::string_view message);

// The line of a running tracker; `elapsed` is the time since it was appended.
std::string RunningLine(std::string_view message, std::int64_t value, std::int64_t total, nanoseconds elapsed,
                        int bar_length, int marker_position);

// The line of a done or failed tracker; `ran` is start to stop, `elapsed`
// start to now (the speed is measured when the line is drawn).
std::string FinalLine(std::string_view message, bool failed, std::int64_t value, nanoseconds ran, nanoseconds elapsed);

}  // namespace velk::progress
