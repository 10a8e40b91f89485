// The node-integration service: each operation is one POST to the local
// management service, through a client made for that request alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "models/node.h"
#include "util/envelope.h"
#include "util/error.h"

namespace velk {

class node {
 public:
  // Registers a node; forwards to Connect.
  Status AddWsNode(const NodeRequest& request) const;
  Status Connect(const NodeRequest& request) const;
  Status DelNode(const NodeRequest& request) const;
  Status ReconnectNode(const NodeRequest& request) const;
  // The caller sets request.enable to "true" or "false".
  Status RefreshEnable(const NodeRequest& request) const;
  // The integrations in the service's order; absent or null data is empty.
  Result<std::vector<NodeIntegrateInfo>> ShowList() const;

  // One request to the local service and the envelope check.
  Result<Response> wsPost(std::string_view body, std::string_view path) const;
  // One HTTP exchange with a 15 s overall time-out; does not look at code.
  Result<Response> SendRequest(const std::string& url, const std::string& key, std::string_view body) const;

 private:
  Status post(const NodeRequest& request, std::string_view path) const;
};

// The node service for the whole run.
extern const node NodeService;

}  // namespace velk
