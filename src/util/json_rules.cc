/*
 * Builds the failure for text nested past kMaxDepth, naming the limit.
 */
#include "util/json_rules.h"

#include <string>

namespace velk::json {

Error TooDeep() { return Error{"invalid JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels"}; }

}  // namespace velk::json
