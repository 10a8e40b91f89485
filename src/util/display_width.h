// Display columns of UTF-8 text on a terminal, for cutting lines to its width.
#pragma once

#include <string>
#include <string_view>

namespace velk {

// Columns that one code point takes: 0 for control and combining characters,
// 2 for wide East Asian characters, 1 otherwise.
int CodePointWidth(char32_t c);

// The longest prefix of `text` that fits in `columns` display columns; a
// character is never split. Invalid UTF-8 bytes count one column each.
std::string CutToWidth(std::string_view text, int columns);

}  // namespace velk
