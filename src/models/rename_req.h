#pragma once

#include <string>

#include "util/json.h"

namespace velk {

// The rename request to the local service: move the file at Src to Dst.
struct TrellaneRenameReq {
  std::string Src;
  std::string Dst;
  static constexpr auto kFields = std::tuple{json::field("src", &TrellaneRenameReq::Src),
                                             json::field("dst", &TrellaneRenameReq::Dst)};
};

}  // namespace velk
