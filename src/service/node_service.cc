/*
 * Implements NodeService's operations as POSTs to the local management service, each bounded by
 * the time-out given at construction. Register, Remove, Reconnect and SetEnabled encode the
 * request and go through Post, then PostNodeRequest, which rejects any envelope code other than
 * 200. List sends an empty body and decodes the data into a vector.
 */
#include "service/node_service.h"

#include <chrono>

#include "service/service_url.h"
#include "util/http/client.h"
#include "util/json/json.h"

namespace velk {

Result<Response> NodeService::SendRequest(const std::string& url, std::string_view body) const {
  auto reply = http::Send({
      .method = "POST",
      .url = url,
      // The user's key travels in the JSON body only; the header stays empty.
      .headers = {{"NorvexKey", ""}, {"Content-Type", "application/json"}},
      .body = std::string(body),
      .timeout = timeout_,
      .body_policy = http::BodyPolicy::kIfOk,
  });
  if (!reply) return Fail(reply.error());
  // The status is checked before the body error, so a reply whose status is not 200 reports the
  // fixed message even if its body also failed to read.
  if (reply->head.status != 200) return Fail("remote server exception");
  if (reply->body_error) return Fail(*reply->body_error);
  return ReadEnvelope(reply->body);
}

Result<Response> NodeService::PostNodeRequest(std::string_view body, std::string_view path) const {
  auto response = SendRequest(LocalUrl(path), body);
  if (!response) return response;
  // The error is the en text of msg when msg decodes as a bilingual record, and msg unchanged
  // otherwise.
  if (response->code != 200) return Fail(BilingualError<Language>(response->msg));
  return response;
}

Status NodeService::Post(const NodeRequest& request, std::string_view path) const {
  auto response = PostNodeRequest(json::Encode(request), path);
  if (!response) return Fail(response.error());
  return {};
}

Status NodeService::Register(const NodeRequest& request) const { return Post(request, "/api/v1/node/register"); }

Status NodeService::Remove(const NodeRequest& request) const { return Post(request, "/api/v1/node/remove"); }

Status NodeService::Reconnect(const NodeRequest& request) const { return Post(request, "/api/v1/node/reconnect"); }

Status NodeService::SetEnabled(const NodeRequest& request) const {
  return Post(request, "/api/v1/node/refresh-enable");
}

Result<std::vector<NodeIntegrateInfo>> NodeService::List() const {
  auto response = PostNodeRequest("", "/api/v1/node/list");
  if (!response) return Fail(response.error());
  return DecodeData<std::vector<NodeIntegrateInfo>>(*response);
}

}  // namespace velk
