// Unicode White_Space, for trimming what a user typed.
#pragma once

#include <string_view>

namespace velk {

// Whether a code point has the Unicode White_Space property.
bool IsWhiteSpace(char32_t c);

// The text without leading and trailing White_Space; invalid UTF-8 bytes are
// never white space.
std::string_view TrimSpace(std::string_view text);

}  // namespace velk
