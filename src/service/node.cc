/*
 * Implements the node-integration operations as POSTs to the local management service. Register,
 * remove, reconnect and enable go through post, which encodes the request as JSON. post passes it
 * to wsPost, which sends it with an empty key header and turns any envelope code other than 200
 * into an error. ShowList calls wsPost with an empty body and decodes the data into a list.
 * SendRequest does the single HTTP exchange and parses the envelope.
 */
#include "service/node.h"

#include <chrono>

#include "util/http.h"
#include "util/json.h"
#include "util/local_url.h"

namespace velk {

const node NodeService{};

namespace {

// Covers connecting, redirects and reading the whole reply body.
constexpr std::chrono::seconds kNodeTimeout{15};

}  // namespace

Result<Response> node::SendRequest(const std::string& url, const std::string& key, std::string_view body) const {
  auto reply = http::Send({
      .method = "POST",
      .url = url,
      .headers = {{"NorvexKey", key}, {"Content-Type", "application/json"}},
      .body = std::string(body),
      .timeout = kNodeTimeout,
      .body_policy = http::BodyPolicy::kIfOk,
  });
  // A transport failure keeps the client's own error. A status other than 200 gives a fixed
  // message, and a failed body read gives its error. All three are checked before the envelope is
  // parsed.
  if (!reply) return Fail(reply.error());
  if (reply->head.status != 200) return Fail("remote server exception");
  if (reply->body_error) return Fail(*reply->body_error);
  return ReadEnvelope(reply->body);
}

Result<Response> node::wsPost(std::string_view body, std::string_view path) const {
  // The user's key travels in the JSON body only; the header stays empty.
  auto response = SendRequest(LocalUrl(path), "", body);
  if (!response) return response;
  // msg may carry a bilingual JSON record; its en text becomes the error, otherwise msg itself.
  if (response->code != 200) return Fail(BilingualError<Language>(response->msg));
  return response;
}

Status node::post(const NodeRequest& request, std::string_view path) const {
  auto response = wsPost(json::Encode(request), path);
  if (!response) return Fail(response.error());
  return {};
}

Status node::AddWsNode(const NodeRequest& request) const { return Connect(request); }

Status node::Connect(const NodeRequest& request) const { return post(request, "/api/v1/node/register"); }

Status node::DelNode(const NodeRequest& request) const { return post(request, "/api/v1/node/remove"); }

Status node::ReconnectNode(const NodeRequest& request) const { return post(request, "/api/v1/node/reconnect"); }

Status node::RefreshEnable(const NodeRequest& request) const { return post(request, "/api/v1/node/refresh-enable"); }

Result<std::vector<NodeIntegrateInfo>> node::ShowList() const {
  auto response = wsPost("", "/api/v1/node/list");
  if (!response) return Fail(response.error());
  return DecodeData<std::vector<NodeIntegrateInfo>>(*response);
}

}  // namespace velk
