// The fixed loopback ports the end-to-end tests bind, in one table so that
// no two peers of one test meet on a port by chance.
#pragma once

#include <string>

namespace velk::test {

inline constexpr int kLocalPort = 50511;       // the local management service
inline constexpr int kAuthPort = 50521;        // the built-in authentication endpoint of test builds
inline constexpr int kModelPort = 50522;       // the built-in model endpoint of test builds
inline constexpr int kOtherModelPort = 50523;  // a model endpoint that only the local service names
inline constexpr int kPeerPort = 50531;        // the one peer of a test of the client alone
inline constexpr int kProxyPort = 50532;       // a proxy in front of the peers
inline constexpr int kSecondPeerPort = 50533;  // a second peer beside the first
inline constexpr int kTunnelPort = 50534;      // a CONNECT proxy in front of a TLS peer
inline constexpr int kIdlePort = 50536;        // bound by nothing

// "http://127.0.0.1:PORT".
inline std::string LoopbackUrl(int port) { return "http://127.0.0.1:" + std::to_string(port); }

}  // namespace velk::test
