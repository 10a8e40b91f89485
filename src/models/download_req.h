#pragma once

#include <cstdint>
#include <string>

#include "util/json.h"

namespace velk {

// The body of the download-URL request.
struct ModelDownloadReq {
  std::int64_t Id = 0;
  std::string DownloadType;
  static constexpr auto kFields = std::tuple{json::field("id", &ModelDownloadReq::Id),
                                             json::field("download_type", &ModelDownloadReq::DownloadType)};
};

}  // namespace velk
