#pragma once

#include <string>

#include "util/error.h"

namespace velk {

// The lower-cased reason phrase of an HTTP status; empty when it has none.
std::string StatusPhrase(long status);

// "Authentication server is " + the status phrase.
Error AuthStatusError(long status);

}  // namespace velk
