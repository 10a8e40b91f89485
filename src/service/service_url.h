// The URLs requests are sent to: the local management service at its one
// address, the remote services under their endpoints.
#pragma once

#include <string>
#include <string_view>

namespace velk {

// The local management service listens here, and only here.
inline constexpr std::string_view kLocalHost = "127.0.0.1";
inline constexpr int kLocalPort = 50511;

// "http://127.0.0.1:50511" + path.
std::string LocalUrl(std::string_view path);

// A remote base URL joined with a path, nothing inserted or removed.
std::string RemoteUrl(std::string_view base, std::string_view path);

}  // namespace velk
