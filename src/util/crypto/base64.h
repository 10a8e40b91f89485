// Standard Base64 (alphabet A-Z a-z 0-9 + /, "=" padding), strict on decoding.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace velk::base64 {

// Encodes bytes, completing the last group with "=".
std::string Encode(std::string_view bytes);

// Decodes text. CR and LF are skipped wherever they stand; any other byte
// outside the alphabet, a misplaced "=", text after the padding or an
// unpadded short last group is an error. The unused low bits of the last
// character before the padding are not looked at.
Result<std::string> Decode(std::string_view text);

}  // namespace velk::base64
