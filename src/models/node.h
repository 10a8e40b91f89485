#pragma once

#include <cstdint>
#include <string>

#include "util/json.h"

namespace velk {

// The body of the register, remove, reconnect and refresh-enable requests;
// every key is always written, in this order.
struct NodeRequest {
  std::string Host;
  std::int64_t NodeType = 0;
  std::string Key;
  std::string Enable;  // "true" or "false" for refresh-enable, else empty
  static constexpr auto kFields = std::tuple{json::field("host", &NodeRequest::Host),
                                             json::field("nodeType", &NodeRequest::NodeType),
                                             json::field("key", &NodeRequest::Key),
                                             json::field("enable", &NodeRequest::Enable)};
};

// One entry of the integration list; the JSON keys double as table titles.
struct NodeIntegrateInfo {
  std::string Endpoint;
  bool Connect = false;
  bool Enable = false;
  static constexpr auto kFields = std::tuple{json::field("endpoint", &NodeIntegrateInfo::Endpoint),
                                             json::field("connect", &NodeIntegrateInfo::Connect),
                                             json::field("enable", &NodeIntegrateInfo::Enable)};
};

}  // namespace velk
