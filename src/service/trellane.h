// The catalogue and download service.
#pragma once

#include <string>

#include <vector>

#include "models/catalogue.h"
#include "models/download_options.h"
#include "models/download_req.h"
#include "service/catalogue_reply.h"
#include "service/progress.h"
#include "util/error.h"

namespace velk {

class trellane {
 public:
  // The first page (up to 10000 models) of the catalogue at the model
  // endpoint in use, filtered by the service on modelName when it is not
  // empty. The reply's code is not looked at.
  Result<ModelPage> ModelList(const std::string& modelName) const;

  // The same query, with each model handed to the sink as it is read
  // instead of kept in the page's Models.
  Result<ModelPage> ModelList(const std::string& modelName, ModelSink& sink) const;

  // Chooses the build the options name, asks for its file with a fresh
  // access token and downloads it. The error's text is for the user; the
  // value says how the download task ended, which has reported a failure
  // itself.
  Result<DownloadOutcome> Download(DownloadOptions options) const;

 private:
  Result<ModelPage> queryModels(const std::string& modelName, ModelSink* sink) const;
  Status checkEnv(const DownloadOptions& options) const;
  Result<ModelDownloadReq> downloadReq(const DownloadOptions& options, const std::vector<ModelInfo>& models) const;
  Result<std::string> parseDownloadUrl(const ModelDownloadReq& req) const;
};

// The catalogue and download service for the whole run.
extern trellane* const TrellaneService;

}  // namespace velk
