// The policies every request to the remote service carries.
#pragma once

#include "util/http/client.h"

namespace velk {

// `request` as one to the remote service sends it: it fails once no byte has
// arrived for the stall limit, and none of its redirects may reach the local
// management service, whatever name leads there and whether or not a proxy
// would carry it.
http::Request ToRemoteService(http::Request request);

}  // namespace velk
