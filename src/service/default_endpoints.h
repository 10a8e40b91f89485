// The built-in endpoint pair, for the service layer and the tests alone: the
// build defines its texts for them only.
#pragma once

#include <string>
#include <string_view>

#include "models/endpoint_pair.h"

namespace velk {

// Fixed when the program is built; nothing at run time changes them.
inline constexpr std::string_view kDefaultAuthEndpoint = VELK_DEFAULT_AUTH_ENDPOINT;
inline constexpr std::string_view kDefaultModelEndpoint = VELK_DEFAULT_MODEL_ENDPOINT;

inline const EndpointPair kDefaultEndpoints{std::string(kDefaultAuthEndpoint), std::string(kDefaultModelEndpoint)};

}  // namespace velk
