// The catalogue and download service.
#pragma once

#include <string>

#include "models/catalogue.h"
#include "util/error.h"

namespace velk {

class trellane {
 public:
  // The first page (up to 10000 models) of the catalogue at the model
  // endpoint in use, filtered by the service on modelName when it is not
  // empty. The reply's code is not looked at.
  Result<ModelPage> ModelList(const std::string& modelName) const;
};

// The catalogue and download service for the whole run.
extern trellane* const TrellaneService;

}  // namespace velk
