// Display columns of UTF-8 text on a terminal, for cutting lines to its width.
//
// Three measures of width live in velk, each fixed by what it lays out, and
// they differ on purpose: this one (zero-width and wide characters) cuts the
// progress line to the terminal; the node table (cli/ascii_table.h) counts a
// code point as one column and a fixed set of East Asian ranges as two; the
// list table (cli/tab_writer.h) counts code points. Merging them would change
// what the tables print.
#pragma once

#include <string>
#include <string_view>

namespace velk {

// Columns that one code point takes, as terminals draw it: 0 for control
// characters, combining marks and format characters, 2 for the characters
// of East Asian Width W and F (CJK, most emoji and other pictographs), 1
// otherwise. The table comes from the Unicode data
// (scripts/display_width_table.py).
int CodePointWidth(char32_t c);

// The longest prefix of `text` that fits in `columns` display columns; a
// character is never split. Invalid UTF-8 bytes count one column each.
std::string CutToWidth(std::string_view text, int columns);

}  // namespace velk
