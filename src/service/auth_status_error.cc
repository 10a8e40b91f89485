/*
 * Turns a non-200 authentication status into a user-facing error built from its status phrase.
 */
#include "service/auth_status_error.h"

#include "util/http/status_phrase.h"

namespace velk {

Error AuthStatusError(long status) { return Error{"Authentication server is " + StatusPhrase(status)}; }

}  // namespace velk
