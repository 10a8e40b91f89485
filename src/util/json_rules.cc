#include "util/json_rules.h"

#include <cmath>
#include <string>

namespace velk::json {

std::optional<std::int64_t> WholeNumber(double number) {
  if (std::isfinite(number) && number == std::trunc(number) && number >= -0x1p63 && number < 0x1p63) {
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

Error TooDeep() { return Error{"invalid JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels"}; }

}  // namespace velk::json
