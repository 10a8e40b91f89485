#pragma once

#include <string>

#include "util/json/json.h"

namespace velk {

// What a granted log-in returns; only the access token is ever used.
struct TokenInfo {
  std::string access_token;
  std::string refresh_token;
  static constexpr auto kFields = std::tuple{json::field("access_token", &TokenInfo::access_token),
                                             json::field("refresh_token", &TokenInfo::refresh_token)};
};

}  // namespace velk
