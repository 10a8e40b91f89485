// A TLS peer on loopback that answers each connection with a fixed reply and
// then ends it either properly (the close alert, then the TCP close) or by
// the TCP close alone, as a cut connection looks.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace velk::test {

class TlsRawPeer {
 public:
  enum class End { kCloseAlert, kTcpCloseOnly };

  // `response` is the whole HTTP reply, head and body as sent. `tls_version`
  // (TLS1_2_VERSION, TLS1_3_VERSION) is the one version spoken; 0 for any.
  TlsRawPeer(int port, const std::string& cert_path, const std::string& key_path, std::string response, End end,
             int tls_version = 0);
  // Answers each request by what `respond` makes of its head.
  using Respond = std::function<std::string(const std::string& head)>;
  TlsRawPeer(int port, const std::string& cert_path, const std::string& key_path, Respond respond, End end,
             int tls_version = 0);
  ~TlsRawPeer();
  TlsRawPeer(const TlsRawPeer&) = delete;
  TlsRawPeer& operator=(const TlsRawPeer&) = delete;

 private:
  void Serve();

  int listener_ = -1;
  void* context_ = nullptr;  // SSL_CTX
  Respond respond_;
  End end_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace velk::test
