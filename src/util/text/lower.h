// Unicode lower case, for matching names that users type in either case.
#pragma once

#include <string>
#include <string_view>

namespace velk {

// Every character mapped to its Unicode simple lower-case form, one
// character to one, regardless of language; a byte that is not valid UTF-8
// becomes U+FFFD.
std::string ToLower(std::string_view text);

}  // namespace velk
