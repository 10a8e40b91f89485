#pragma once

#include <cstdint>
#include <string>

#include "util/json/json.h"

namespace velk {

// The body of the register, remove, reconnect and refresh-enable requests;
// every key is always written, in this order.
struct NodeRequest {
  std::string host;
  std::int64_t node_type = 0;
  std::string key;
  std::string enable;  // "true" or "false" for refresh-enable, else empty
  static constexpr auto kFields =
      std::tuple{json::field("host", &NodeRequest::host), json::field("nodeType", &NodeRequest::node_type),
                 json::field("key", &NodeRequest::key), json::field("enable", &NodeRequest::enable)};
};

// One entry of the integration list; the JSON keys double as table titles.
struct NodeIntegrateInfo {
  std::string endpoint;
  bool connect = false;
  bool enable = false;
  static constexpr auto kFields = std::tuple{json::field("endpoint", &NodeIntegrateInfo::endpoint),
                                             json::field("connect", &NodeIntegrateInfo::connect),
                                             json::field("enable", &NodeIntegrateInfo::enable)};
};

}  // namespace velk
