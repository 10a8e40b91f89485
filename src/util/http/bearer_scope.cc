/*
 * Judges whether a bearer token may go along with a redirect, comparing the next URL's scheme,
 * port and host with those of the first.
 */
#include "util/http/bearer_scope.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string_view>

#include "util/text/ascii.h"

namespace velk::http {
namespace {

bool IsAddress(std::string host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return true;
  in_addr v4;
  return inet_pton(AF_INET, host.c_str(), &v4) == 1;
}

bool SameHostOrSubdomain(std::string_view to, std::string_view from) {
  if (EqualsIgnoringAsciiCase(to, from)) return true;
  // For an IPv4 or bracketed address, only the exact match above counts.
  if (IsAddress(std::string(from))) return false;
  // A dot must come just before the match: "a.example.com" follows "example.com", but
  // "badexample.com" does not.
  return to.size() > from.size() + 1 && to[to.size() - from.size() - 1] == '.' &&
         EqualsIgnoringAsciiCase(to.substr(to.size() - from.size()), from);
}

}  // namespace

bool BearerMayFollow(const Origin& first, const Origin& next) {
  if (first.scheme == "https" && next.scheme != "https") return false;
  return next.port == first.port && SameHostOrSubdomain(next.host, first.host);
}

}  // namespace velk::http
