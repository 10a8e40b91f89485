// The catalogue and download service.
#pragma once

#include <string>
#include <vector>

#include "models/catalogue.h"
#include "models/download_options.h"
#include "models/download_url_request.h"
#include "service/account_service.h"
#include "service/catalogue_reply.h"
#include "service/downloader.h"
#include "util/error.h"

namespace velk {

class CatalogueService {
 public:
  // The endpoint pair and the token come from `account`; the file is fetched
  // by `downloader`.
  CatalogueService(const AccountService& account, Downloader& downloader)
      : account_(account), downloader_(downloader) {}

  // The first page (up to 10000 models) of the catalogue at the model
  // endpoint in use, filtered by the service on model_name when it is not
  // empty. The reply's code is not looked at.
  Result<ModelPage> ModelList(const std::string& model_name) const;

  // The same query, with each model handed to the sink as it is read
  // instead of kept in the page's models.
  Result<ModelPage> ModelList(const std::string& model_name, ModelSink& sink) const;

  // Chooses the build the options name, asks for its file with a fresh
  // access token and downloads it. The error's text is for the user.
  Status Download(DownloadOptions options) const;

 private:
  Result<ModelPage> QueryModels(const std::string& model_name, ModelSink* sink) const;
  Status CheckOptions(const DownloadOptions& options) const;
  Result<DownloadUrlRequest> ChooseBuild(const DownloadOptions& options, const std::vector<ModelInfo>& models) const;
  // Forms the request, fetches a token, posts the request; the file's URL.
  Result<std::string> RequestDownloadUrl(const DownloadUrlRequest& req) const;

  const AccountService& account_;
  Downloader& downloader_;
};

}  // namespace velk
