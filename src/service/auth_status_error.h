// What the account service says of an authentication reply that is not 200.
#pragma once

#include "util/error.h"

namespace velk {

// "Authentication server is " + the status phrase.
Error AuthStatusError(long status);

}  // namespace velk
