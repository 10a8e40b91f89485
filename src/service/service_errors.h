// The fixed errors the services report, each the whole text the user sees.
#pragma once

#include "util/error.h"

namespace velk {

inline const Error kInvalidAccountError{"Invalid account, please login"};
inline const Error kModelNotFoundError{"Model not found"};
inline const Error kNetworkError{"Please check your network connection or configured domain name"};
inline const Error kModelListError{"Unable to retrieve model list"};

}  // namespace velk
