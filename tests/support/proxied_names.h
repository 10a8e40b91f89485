// Peers for redirects between names that are not loopback: example.test and
// api.example.test. Such names go through the proxies of the environment, a
// plain peer that answers absolute-form requests itself and a CONNECT proxy
// in front of a TLS peer, so every request is seen with its headers.
#pragma once

#include <array>
#include <string>

#include "support/connect_proxy.h"
#include "support/peer.h"
#include "support/ports.h"
#include "support/scoped_env.h"
#include "support/test_ca.h"

namespace velk::test {

struct ProxiedNames {
  ProxiedNames();

  TestCa ca;
  bool trusted;  // the CA, by this process only; the TLS rows need it
  ServerCert cert;
  Peer direct{kPeerPort};
  Peer plain_proxy{kProxyPort};
  Peer tls;
  ConnectProxy tunnel{kTunnelPort};
  ScopedEnv http_proxy{"HTTP_PROXY", plain_proxy.url()};
  ScopedEnv https_proxy{"HTTPS_PROXY", tunnel.url()};
  const std::string on_plain = ":" + std::to_string(kPeerPort);
  const std::string on_tls = ":" + std::to_string(kSecondPeerPort);
  const std::string plain = "http://example.test" + on_plain;
  const std::string secure = "https://example.test" + on_tls;

  std::array<Peer*, 3> peers() { return {&direct, &plain_proxy, &tls}; }
  // The peer that sees a request for `url` arrive: the TLS one behind the
  // tunnel, or the plain proxy.
  Peer& Seeing(const std::string& url) { return url.starts_with("https:") ? tls : plain_proxy; }
};

}  // namespace velk::test
