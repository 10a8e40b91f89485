// Small text helpers.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace velk {

// The MD5 digest of the text's bytes as 32 lower-case hex digits. Fails only
// when the crypto library cannot digest at all.
Result<std::string> Md5Str(std::string_view text);

}  // namespace velk
