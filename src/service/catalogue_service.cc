// The catalogue query at the model endpoint.
#include "service/catalogue_service.h"

#include "service/remote_request.h"
#include "service/service_errors.h"
#include "service/service_url.h"
#include "util/http/client.h"

namespace velk {
namespace {

constexpr int kPageIndex = 1;
constexpr int kPageLimit = 10000;  // one page is the whole catalogue for the client

}  // namespace

Result<ModelPage> CatalogueService::ModelList(const std::string& model_name) const {
  return QueryModels(model_name, nullptr);
}

Result<ModelPage> CatalogueService::ModelList(const std::string& model_name, ModelSink& sink) const {
  return QueryModels(model_name, &sink);
}

Result<ModelPage> CatalogueService::QueryModels(const std::string& model_name, ModelSink* sink) const {
  EndpointPair endpoints = account_.ReadEndpoints();
  std::string url = RemoteUrl(endpoints.model_endpoint, "/api/v1/model/front-end/list");
  url += "?index=" + std::to_string(kPageIndex) + "&limit=" + std::to_string(kPageLimit);
  // Escaped so that a name can neither break the URL nor add parameters.
  if (!model_name.empty()) url += "&model_name=" + http::PercentEncode(model_name);

  auto reply = http::Send(ToRemoteService({.method = "GET", .url = url, .body_padding = kCatalogueReplyPadding}));
  if (!reply) return Fail(kNetworkError);
  if (reply->head.status != 200 || reply->body_error) return Fail(kModelListError);

  return ReadModelPage(reply->body, sink);
}

}  // namespace velk
