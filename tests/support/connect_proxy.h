// An HTTP proxy on loopback that only tunnels: each CONNECT, whatever host it
// names, is joined to 127.0.0.1 at the port it names, so test names need no
// entry in /etc/hosts. Made with a certificate, it is an HTTPS proxy: the
// client speaks TLS to it, and when the server's side of a tunnel closes, it
// ends its own TLS session properly, with the close alert.
#pragma once

#include "support/test_ca.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velk::test {

class ConnectProxy {
 public:
  explicit ConnectProxy(int port);
  ConnectProxy(int port, const ServerCert& cert);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  // The request line of each CONNECT, as sent ("CONNECT host:443 HTTP/1.1").
  std::vector<std::string> Connects() const;
  std::string url() const;

 private:
  void Serve();
  void Tunnel(int client);

  int port_;
  int listener_ = -1;
  void* context_ = nullptr;  // SSL_CTX, for an HTTPS proxy
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> connects_;
  std::vector<std::thread> tunnels_;
};

}  // namespace velk::test
