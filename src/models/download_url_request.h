#pragma once

#include <cstdint>
#include <string>

#include "util/json/json.h"

namespace velk {

// The body of the download-URL request.
struct DownloadUrlRequest {
  std::int64_t id = 0;
  std::string download_type;
  static constexpr auto kFields = std::tuple{json::field("id", &DownloadUrlRequest::id),
                                             json::field("download_type", &DownloadUrlRequest::download_type)};
};

}  // namespace velk
