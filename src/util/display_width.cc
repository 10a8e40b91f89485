/*
 * Measures how many terminal columns UTF-8 text takes and cuts text to a column budget.
 * CodePointWidth checks control codes first, then the zero-width table, then the wide table.
 * CutToWidth decodes one code point at a time and adds up those widths until the next one would
 * not fit.
 */
#include "util/display_width.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "util/utf8.h"

namespace velk {
namespace {

using Range = std::pair<char32_t, char32_t>;

// Combining marks and other characters drawn over the previous one.
constexpr std::array<Range, 22> kZeroWidth{{
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},   {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x0900, 0x0902}, {0x093C, 0x093C}, {0x0941, 0x0948},   {0x094D, 0x094D}, {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},   {0x200B, 0x200F}, {0x20D0, 0x20FF},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
}};

// Characters that take two columns.
constexpr std::array<Range, 17> kWide{{
    {0x1100, 0x115F},
    {0x231A, 0x231B},
    {0x2329, 0x232A},
    {0x23E9, 0x23EC},
    {0x2E80, 0x303E},
    {0x3041, 0x33FF},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},
    {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},
    {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},
    {0x1F300, 0x1FAFF},
    {0x20000, 0x3FFFD},
}};

template <std::size_t N>
bool InRanges(const std::array<Range, N>& ranges, char32_t c) {
  // Finds the first range that starts after c, so only the range just before it can hold c; this
  // needs each table sorted by start and free of overlaps.
  auto it = std::upper_bound(ranges.begin(), ranges.end(), c, [](char32_t v, const Range& r) { return v < r.first; });
  return it != ranges.begin() && c <= std::prev(it)->second;
}

}  // namespace

int CodePointWidth(char32_t c) {
  // C0 controls and DEL through the C1 controls take no column; a tab (0x09) gives 0.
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
    const int width = d.valid ? CodePointWidth(d.code_point) : 1;
    // With columns 3 and two wide characters, the first fits (used 2) and the second would make 4,
    // so the cut keeps one; a zero-width mark still fits once the budget is full.
    if (used + width > columns) break;
    used += width;
    i += d.length;
  }
  return std::string(text.substr(0, i));
}

}  // namespace velk
