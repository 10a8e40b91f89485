/*
 * Builds URLs by plain concatenation, so each path must bring its own leading slash.
 */
#include "service/service_url.h"

namespace velk {

std::string LocalUrl(std::string_view path) {
  std::string url = "http://";
  url += kLocalHost;
  url += ':';
  url += std::to_string(kLocalPort);
  url += path;
  return url;
}

std::string RemoteUrl(std::string_view base, std::string_view path) {
  std::string url(base);
  url += path;
  return url;
}

}  // namespace velk
