// Where a bearer token given for one URL may go along when a redirect leads
// elsewhere; a request body goes no further.
#pragma once

#include <string>

namespace velk::http {

// The parts of a URL that say who receives a request.
struct Origin {
  std::string scheme;  // lower case
  std::string host;    // as in the URL; an IPv6 address in brackets
  int port = 0;        // the scheme's own when the URL names none
};

// True when a request to `next` may carry the token given for `first`: the
// same port, never from https down to http, and the same host or a true
// subdomain of it (an address has no subdomains).
bool BearerMayFollow(const Origin& first, const Origin& next);

}  // namespace velk::http
