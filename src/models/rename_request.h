#pragma once

#include <string>

#include "util/json/json.h"

namespace velk {

// The rename request to the local service: move the file at src to dst.
struct RenameRequest {
  std::string src;
  std::string dst;
  static constexpr auto kFields =
      std::tuple{json::field("src", &RenameRequest::src), json::field("dst", &RenameRequest::dst)};
};

}  // namespace velk
