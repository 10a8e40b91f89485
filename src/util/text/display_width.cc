/*
 * Measures how many terminal columns text takes and cuts UTF-8 text to a column budget. The
 * measurement uses sorted code point ranges from the included table.
 */
#include "util/text/display_width.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "util/text/utf8.h"

namespace velk {
namespace {

using Range = std::pair<char32_t, char32_t>;

// Marks drawn over the character before, format characters, and the
// characters that terminals draw two columns wide.
#include "util/text/display_width_table.inc"

bool InRanges(std::span<const Range> ranges, char32_t c) {
  // upper_bound finds the first range starting after c, so only the range before it can hold c.
  // This needs the ranges sorted and not overlapping.
  auto it = std::upper_bound(ranges.begin(), ranges.end(), c, [](char32_t v, const Range& r) { return v < r.first; });
  return it != ranges.begin() && c <= std::prev(it)->second;
}

}  // namespace

int CodePointWidth(char32_t c) {
  // C0 and C1 control characters take no columns.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  if (InRanges(kZeroWidth, c)) return 0;
  if (InRanges(kWide, c)) return 2;
  return 1;
}

std::string CutToWidth(std::string_view text, int columns) {
  int used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const utf8::Decoded d = utf8::Decode(text, i);
    // An invalid byte counts as one column, since it is shown as one replacement character.
    const int width = d.valid ? CodePointWidth(d.code_point) : 1;
    // A character that would overflow ends the cut. With 3 columns, "ab" followed by a wide
    // character keeps only "ab".
    if (used + width > columns) break;
    used += width;
    i += d.length;
  }
  return std::string(text.substr(0, i));
}

}  // namespace velk
