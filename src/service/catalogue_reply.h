// Reading the catalogue reply, the one reply that can run to tens of
// megabytes, without holding all of it as a generic JSON value.
#pragma once

#include <string_view>

#include "models/catalogue.h"
#include "util/error.h"

namespace velk {

// Gives exactly what ReadEnvelope followed by DecodeData<ModelPage> gives
// (the same page, or the same error), with the code not looked at.
Result<ModelPage> ReadModelPage(std::string_view body);

}  // namespace velk
