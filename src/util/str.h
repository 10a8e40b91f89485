// Small text helpers.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace velk {

// The MD5 digest of the text's bytes as 32 lower-case hex digits. Fails only
// when the crypto library cannot digest at all.
Result<std::string> Md5Str(std::string_view text);

// Every character mapped to its Unicode simple lower-case form, one
// character to one, regardless of language; a byte that is not valid UTF-8
// becomes U+FFFD.
std::string ToLower(std::string_view text);

}  // namespace velk
