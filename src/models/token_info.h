#pragma once

#include <string>

#include "util/json.h"

namespace velk {

// What a granted log-in returns; only the access token is ever used.
struct TokenInfo {
  std::string AccessToken;
  std::string RefreshToken;
  static constexpr auto kFields = std::tuple{json::field("access_token", &TokenInfo::AccessToken),
                                             json::field("refresh_token", &TokenInfo::RefreshToken)};
};

}  // namespace velk
