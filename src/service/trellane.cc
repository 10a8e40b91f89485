#include "service/trellane.h"

#include "service/auth.h"
#include "util/http.h"
#include "util/local_url.h"

namespace velk {
namespace {

trellane instance;

constexpr int kPageIndex = 1;
constexpr int kPageLimit = 10000;  // one page is the whole catalogue for the client

}  // namespace

trellane* const TrellaneService = &instance;

Result<ModelPage> trellane::ModelList(const std::string& modelName) const { return queryModels(modelName, nullptr); }

Result<ModelPage> trellane::ModelList(const std::string& modelName, ModelSink& sink) const {
  return queryModels(modelName, &sink);
}

Result<ModelPage> trellane::queryModels(const std::string& modelName, ModelSink* sink) const {
  TrellaneConf conf = AuthService->ReadEndpoint();
  std::string url = RemoteUrl(conf.model_endpoint, "/api/v1/model/front-end/list");
  url += "?index=" + std::to_string(kPageIndex) + "&limit=" + std::to_string(kPageLimit);
  // Escaped so that a name can neither break the URL nor add parameters.
  if (!modelName.empty()) url += "&model_name=" + http::QueryEscape(modelName);

  auto reply = http::Send({.method = "GET", .url = url, .body_padding = kCatalogueReplyPadding});
  if (!reply) return Fail(ErrNetwork);
  if (reply->head.status != 200 || reply->body_error) return Fail(ErrModelList);

  return ReadModelPage(reply->body, sink);
}

}  // namespace velk
