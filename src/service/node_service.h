// The node-integration service: each operation is one POST to the local
// management service, a request of its own within the service's time-out.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "models/node.h"
#include "service/envelope.h"
#include "util/error.h"

namespace velk {

class NodeService {
 public:
  // Each request's overall time-out: connecting, redirects and reading the
  // whole reply body.
  static constexpr std::chrono::milliseconds kDefaultTimeout{15000};

  explicit NodeService(std::chrono::milliseconds timeout = kDefaultTimeout) : timeout_(timeout) {}

  Status Register(const NodeRequest& request) const;
  Status Remove(const NodeRequest& request) const;
  Status Reconnect(const NodeRequest& request) const;
  // The caller sets request.enable to "true" or "false".
  Status SetEnabled(const NodeRequest& request) const;
  // The integrations in the service's order; absent or null data is empty.
  Result<std::vector<NodeIntegrateInfo>> List() const;

 private:
  Status Post(const NodeRequest& request, std::string_view path) const;
  // One request to the local service and the envelope check.
  Result<Response> PostNodeRequest(std::string_view body, std::string_view path) const;
  // One HTTP exchange within the time-out; does not look at code.
  Result<Response> SendRequest(const std::string& url, std::string_view body) const;

  std::chrono::milliseconds timeout_;
};

}  // namespace velk
