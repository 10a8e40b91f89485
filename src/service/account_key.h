// The key that enciphers the stored account fields.
#pragma once

#include <string>

#include "util/error.h"

namespace velk {

// The built-in key, or VELK_ACCOUNT_KEY when that is set and non-empty; a set
// value must be exactly 16 ASCII letters and digits. Read afresh on each call.
Result<std::string> AccountKey();

}  // namespace velk
