#pragma once

#include <string>

namespace velk {

// The lower-cased reason phrase of an HTTP status; empty when it has none.
std::string StatusPhrase(long status);

}  // namespace velk
