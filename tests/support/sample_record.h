// A record with a field of each kind a reply may hold, for the JSON and
// envelope tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "util/json/json.h"

namespace velk::test {

struct Sample {
  std::string name;
  std::int64_t count = 0;
  bool flag = false;
  std::optional<std::int64_t> maybe;
  static constexpr auto kFields = std::tuple{json::field("name", &Sample::name), json::field("count", &Sample::count),
                                             json::field("flag", &Sample::flag), json::field("maybe", &Sample::maybe)};
};

}  // namespace velk::test
