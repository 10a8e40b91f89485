#pragma once

#include <string>

#include "util/json.h"

namespace velk {

// The endpoint pair: base URLs of the remote authentication and model hosts.
struct TrellaneConf {
  std::string auth_endpoint;
  std::string model_endpoint;
  static constexpr auto kFields = std::tuple{json::field("auth_endpoint", &TrellaneConf::auth_endpoint),
                                             json::field("model_endpoint", &TrellaneConf::model_endpoint)};
};

}  // namespace velk
