#pragma once

#include <string>

#include "util/json.h"

namespace velk {

// The endpoint pair: base URLs of the remote authentication and model hosts.
struct TrellaneConf {
  std::string AuthEndpoint;
  std::string ModelEndpoint;
  static constexpr auto kFields = std::tuple{json::field("auth_endpoint", &TrellaneConf::AuthEndpoint),
                                             json::field("model_endpoint", &TrellaneConf::ModelEndpoint)};
};

}  // namespace velk
