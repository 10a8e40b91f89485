#pragma once

#include <string>

#include "util/json/json.h"

namespace velk {

// The endpoint pair: base URLs of the remote authentication and model hosts.
struct EndpointPair {
  std::string auth_endpoint;
  std::string model_endpoint;
  static constexpr auto kFields = std::tuple{json::field("auth_endpoint", &EndpointPair::auth_endpoint),
                                             json::field("model_endpoint", &EndpointPair::model_endpoint)};
};

}  // namespace velk
