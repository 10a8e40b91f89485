// A bordered ASCII table:
//   +----------+---------+
//   | endpoint | connect |
//   +----------+---------+
//   | 10.0.0.1 | true    |
//   +----------+---------+
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velk::cli {

// The display length of a text: one per code point, two for the wide East
// Asian ranges; an invalid UTF-8 byte counts one. Not util/text/display_width.h's
// measure, on purpose: see there.
std::size_t DisplayLength(std::string_view text);

// Renders the table, every line ended by "\n". A column is as wide as its
// longest title or cell in bytes; cells are padded by display length, so wide
// characters get the extra blanks. A row with fewer cells than titles has
// empty cells for the rest; cells beyond the titles are ignored.
std::string RenderAsciiTable(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows);

}  // namespace velk::cli
