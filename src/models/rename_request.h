#pragma once

#include <string>

#include "util/json.h"

namespace velk {

// The rename request to the local service: move the file at Src to Dst.
struct TrellaneRenameReq {
  std::string src;
  std::string dst;
  static constexpr auto kFields =
      std::tuple{json::field("src", &TrellaneRenameReq::src), json::field("dst", &TrellaneRenameReq::dst)};
};

}  // namespace velk
