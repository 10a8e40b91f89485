/*
 * Lower-cases UTF-8 text one code point at a time. Each code point is decoded, looked up in a
 * sorted table of ranges that share one offset, and encoded again. Code points that no range
 * covers are kept as they are.
 */
#include "util/text/lower.h"

#include <algorithm>
#include <iterator>

#include "util/text/utf8.h"

namespace velk {
namespace {

// One run of upper-case code points from first to last that all move by delta. The table must be
// sorted by first, because LowerRune searches it with a binary search.
struct LowerRange {
  char32_t first;
  char32_t last;
  int stride;  // 1: every character of the range; 2: every other one
  int delta;
};

constexpr LowerRange kLowerRanges[] = {
#include "util/text/lower_table.inc"
};

// upper_bound finds the first range that starts after c, so the range before it is the last one
// that starts at or below c. For a stride-2 range, first maps to first + delta, while first + 1
// fails the modulo test and stays as it is.
char32_t LowerRune(char32_t c) {
  auto it = std::upper_bound(std::begin(kLowerRanges), std::end(kLowerRanges), c,
                             [](char32_t v, const LowerRange& r) { return v < r.first; });
  if (it == std::begin(kLowerRanges)) return c;
  const LowerRange& r = *std::prev(it);
  if (c > r.last || (c - r.first) % r.stride != 0) return c;
  return static_cast<char32_t>(static_cast<int>(c) + r.delta);
}

}  // namespace

// Lowering can change a character's byte length, so reserve is only a hint. Invalid bytes come out
// of Next as U+FFFD and go through LowerRune like any other code point.
std::string ToLower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) utf8::Append(out, LowerRune(utf8::Next(text, pos)));
  return out;
}

}  // namespace velk
