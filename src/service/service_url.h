// The URLs requests are sent to: the local management service at its one
// address, the remote services under their endpoints.
#pragma once

#include <string>
#include <string_view>

namespace velk {

// The local management service listens here, and only here.
inline constexpr std::string_view kLocalHost = "127.0.0.1";
inline constexpr std::string_view kLocalPort = "50511";

// kLocalPort as a number.
inline constexpr int kLocalPortNumber = [] {
  int number = 0;
  for (char digit : kLocalPort) number = number * 10 + (digit - '0');
  return number;
}();

// "http://127.0.0.1:50511" + path.
std::string LocalUrl(std::string_view path);

// A remote base URL joined with a path, nothing inserted or removed.
std::string RemoteUrl(std::string_view base, std::string_view path);

}  // namespace velk
