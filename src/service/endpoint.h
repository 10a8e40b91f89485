#pragma once

#include <string_view>

#include "models/trellane_conf.h"

namespace velk {

// Fixed when the program is built; nothing at run time changes them.
inline constexpr std::string_view defaultAuthEndpoint = VELK_DEFAULT_AUTH_ENDPOINT;
inline constexpr std::string_view defaultModelEndpoint = VELK_DEFAULT_MODEL_ENDPOINT;

inline const TrellaneConf defaultConf{std::string(defaultAuthEndpoint), std::string(defaultModelEndpoint)};

}  // namespace velk
