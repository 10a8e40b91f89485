// The catalogue service's road of a download: presence checks, build choice,
// download URL, then the downloader.
#include "service/catalogue_service.h"
#include "service/default_endpoints.h"
#include "service/envelope.h"
#include "service/remote_request.h"
#include "service/service_errors.h"
#include "service/service_url.h"
#include "util/http/client.h"
#include "util/text/lower.h"

namespace velk {
namespace {

bool HasControlCharacter(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

Status CatalogueService::Download(DownloadOptions options) const {
  if (auto present = CheckOptions(options); !present) return Fail(present.error());
  auto page = ModelList(options.model);
  if (!page) return Fail(page.error());
  auto req = ChooseBuild(options, page->models);
  if (!req) return Fail(req.error());
  auto url = RequestDownloadUrl(*req);
  if (!url) return Fail(url.error());
  return downloader_.Download(*url, options.local_dir);
}

Status CatalogueService::CheckOptions(const DownloadOptions& options) const {
  // Not the order of the fields: the backend is asked for before the chipset.
  if (options.model.empty()) return Fail("Error: Model name is empty");
  if (options.backend.empty()) return Fail("Error: Backend is empty");
  if (options.chipset.empty()) return Fail("Error: Chipset is empty");
  if (options.precision.empty()) return Fail("Error: Precision is empty");
  return {};
}

Result<DownloadUrlRequest> CatalogueService::ChooseBuild(const DownloadOptions& options,
                                                         const std::vector<ModelInfo>& models) const {
  const std::string model = ToLower(options.model);
  const std::string backend = ToLower(options.backend);
  const std::string chipset = ToLower(options.chipset);
  const std::string precision = ToLower(options.precision);
  for (const ModelInfo& info : models) {
    if (info.performance_references.empty() || ToLower(info.model_name) != model) continue;
    for (const PerformanceReferenceInfo& entry : info.performance_references) {
      // The chip may be named in full ("Qualcomm QCS8550") or by its end ("qcs8550").
      if (ToLower(entry.backend_name) == backend && ToLower(entry.soc_name).ends_with(chipset) &&
          ToLower(entry.precision_name) == precision) {
        return DownloadUrlRequest{entry.performance_reference_id, "code"};
      }
    }
  }
  return Fail(kModelNotFoundError);
}

Result<std::string> CatalogueService::RequestDownloadUrl(const DownloadUrlRequest& req) const {
  std::string body = json::Encode(req);
  EndpointPair endpoints = account_.ReadEndpoints();
  std::string url = RemoteUrl(endpoints.model_endpoint, "/api/v1/performance-reference/download");
  // A URL that cannot even form a request fails before a token is asked for.
  if (HasControlCharacter(url)) return Fail("parse \"" + url + "\": invalid control character in URL");

  auto token = account_.GetToken();
  if (!token) return Fail(token.error());

  // No content type: the service reads the body as it is.
  auto reply = http::Send(ToRemoteService({.method = "POST",
                                           .url = url,
                                           .headers = {{"Authorization", "Bearer " + token->access_token}},
                                           .body = std::move(body),
                                           .body_policy = http::BodyPolicy::kAlways}));
  if (!reply) return Fail(kNetworkError);
  if (reply->body_error) return Fail(*reply->body_error);
  auto envelope = ReadEnvelope(reply->body);
  if (!envelope) return Fail(envelope.error());
  if (envelope->code != 200) return Fail(BilingualError<BilingualText>(envelope->message));
  if (envelope->data && envelope->data->is_string()) {
    const auto& path = envelope->data->get_ref<const std::string&>();
    if (!path.empty()) return RemoteUrl(kDefaultModelEndpoint, path);
  }
  return Fail("Models are not available yet, coming soon");
}

}  // namespace velk
