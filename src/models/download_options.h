// The download request that the get command hands to the catalogue and
// download service. It never travels as JSON.
#pragma once

#include <string>

namespace velk {

struct DownloadOptions {
  std::string model, precision, chipset, backend, local_dir;
};

}  // namespace velk
