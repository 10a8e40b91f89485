/*
 * Formats the parts of a progress line from plain numbers and durations. RunningLine and FinalLine
 * join the message with a percentage, a bar, a byte count, a rounded duration, and optional ETA
 * and speed parts. Durations go through RoundDuration before DurationText. Nothing here keeps
 * state or reads a clock.
 */
#include "service/progress_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace velk::progress {
namespace {

using namespace std::chrono_literals;

template <class... Args>
std::string Printf(const char* format, Args... args) {
  char buf[64];
  // snprintf returns the length it wanted, so n is clamped to the 63 characters the buffer holds;
  // a negative result gives an empty string.
  int n = std::snprintf(buf, sizeof buf, format, args...);
  return std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

// `whole` followed by `frac` as a fraction of `digits` digits, trailing zeros dropped.
std::string WithFraction(std::int64_t whole, std::int64_t frac, int digits) {
  std::string text = std::to_string(whole);
  if (frac == 0) return text;
  std::string f = std::to_string(frac);
  // Pads the fraction back out to its digits and then drops trailing zeros: whole 850 and frac
  // 500000 with 6 digits give 850.5. frac is non-zero here, so at least one digit always remains.
  f.insert(0, static_cast<std::size_t>(digits) - f.size(), '0');
  f.erase(f.find_last_not_of('0') + 1);
  return text + "." + f;
}

}  // namespace

nanoseconds RoundDuration(nanoseconds d, nanoseconds unit) {
  if (unit <= 0ns) return d;
  const nanoseconds r = d % unit;
  // Halves round up: with a 1 µs unit, 1500 ns has r = 500 ns, the test 1000 < 1000 fails, and the
  // result is 2000 ns.
  return r + r < unit ? d - r : d + (unit - r);
}

std::string ByteAmount(std::int64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + "B";
  static constexpr std::array<const char*, 5> kUnits{"KB", "MB", "GB", "TB", "PB"};
  std::int64_t divisor = 1000;
  std::size_t unit = 0;
  // The divisor grows by 1000 while bytes / 1000 still reaches it, stopping at PB: for 23456789,
  // 23456 passes 1000 but not 1000000, which gives 23.46MB.
  while (unit + 1 < kUnits.size() && bytes / 1000 >= divisor) {
    divisor *= 1000;
    ++unit;
  }
  return Printf("%.2f%s", static_cast<double>(bytes) / static_cast<double>(divisor), kUnits[unit]);
}

std::string DurationText(nanoseconds d) {
  const std::int64_t n = std::max<std::int64_t>(d.count(), 0);
  if (n == 0) return "0s";
  if (n < 1'000) return std::to_string(n) + "ns";
  if (n < 1'000'000) return WithFraction(n / 1'000, n % 1'000, 3) + "\u00b5s";
  if (n < 1'000'000'000) return WithFraction(n / 1'000'000, n % 1'000'000, 6) + "ms";
  const std::int64_t seconds = n / 1'000'000'000;
  std::string text;
  if (seconds >= 3600) text += std::to_string(seconds / 3600) + "h";
  // Minutes appear whenever hours do, even as 0m; 125.25 s gives 2m and then 5.25s.
  if (seconds >= 60) text += std::to_string(seconds / 60 % 60) + "m";
  return text + WithFraction(seconds % 60, n % 1'000'000'000, 9) + "s";
}

std::string PercentText(std::int64_t value, std::int64_t total) {
  if (total <= 0) return " ??? ";
  return Printf("%5.2f%%", static_cast<double>(value) * 100 / static_cast<double>(total));
}

int BouncePosition(std::int64_t step, int cells) {
  // span is the furthest start of the three-character marker, and one round trip takes 2 * span
  // steps: with 23 cells span is 20, and step 25 gives 40 - 25 = 15.
  const int span = cells - 3;
  if (span <= 0 || step <= 0) return 0;
  const int p = static_cast<int>(step % (2 * span));
  return p <= span ? p : 2 * span - p;
}

std::string BarText(std::int64_t value, std::int64_t total, int length, int marker_position) {
  const int cells = std::max(length - 2, 0);
  std::string inner(static_cast<std::size_t>(cells), '.');
  if (total > 0) {
    // The value is multiplied before dividing and the result is rounded down: 50 of 100 over 23
    // cells fills 11 cells.
    const std::int64_t done = std::clamp<std::int64_t>(value, 0, total) * cells / total;
    inner.replace(0, static_cast<std::size_t>(done), static_cast<std::size_t>(done), '#');
  } else if (cells >= 3) {
    // The start is clamped so the whole marker fits; with fewer than 3 cells the bar stays all
    // dots.
    inner.replace(static_cast<std::size_t>(std::clamp(marker_position, 0, cells - 3)), 3, "<#>");
  }
  return "[" + inner + "]";
}

std::string EtaPart(std::int64_t value, std::int64_t total, nanoseconds elapsed) {
  if (total <= 0) return "";
  const double percent = static_cast<double>(value) * 100 / static_cast<double>(total);
  const std::int64_t p = std::clamp<std::int64_t>(static_cast<std::int64_t>(percent), 0, 100);
  if (p == 0) return "";
  // Assumes a steady rate over whole percents: 10 s at 40% gives 10 s / 40 * 60 = 15 s. A p of 0
  // was skipped above, so there is no division by zero.
  const nanoseconds eta = RoundDuration(elapsed / p * (100 - p), 1s);
  if (eta <= 1s) return "";
  return "; ~ETA: " + DurationText(eta);
}

std::string SpeedPart(std::int64_t value, nanoseconds elapsed) {
  const nanoseconds rounded = RoundDuration(elapsed, 1us);
  if (rounded <= 1us) return "";
  const double seconds = std::chrono::duration<double>(rounded).count();
  return "; " + ByteAmount(static_cast<std::int64_t>(static_cast<double>(value) / seconds)) + "/s";
}

std::string CleanMessage(std::string_view message) {
  std::string text;
  text.reserve(message.size());
  for (char c : message) {
    if (c == '\t') {
      text += "    ";
    } else if (c != '\r') {
      text += c;
    }
  }
  return text;
}

std::string RunningLine(std::string_view message, std::int64_t value, std::int64_t total, nanoseconds elapsed,
                        int bar_length, int marker_position) {
  std::string line(message);
  line += " ... " + PercentText(value, total) + " " + BarText(value, total, bar_length, marker_position);
  line += " [" + ByteAmount(value) + " in " + DurationText(RoundDuration(elapsed, 1us)) +
          EtaPart(value, total, elapsed) + SpeedPart(value, elapsed) + "]";
  return line;
}

std::string FinalLine(std::string_view message, bool failed, std::int64_t value, nanoseconds ran, nanoseconds elapsed) {
  std::string line(message);
  line += failed ? " ... fail!" : " ... done!";
  line += " [" + ByteAmount(value) + " in " + DurationText(RoundDuration(ran, 1ms)) + SpeedPart(value, elapsed) + "]";
  return line;
}

}  // namespace velk::progress
