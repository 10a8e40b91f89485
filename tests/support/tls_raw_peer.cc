#include "support/tls_raw_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace velk::test {

TlsRawPeer::TlsRawPeer(int port, const std::string& cert_path, const std::string& key_path, std::string response,
                       End end)
    : response_(std::move(response)), end_(end) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, cert_path.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key_path.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("cannot load " + cert_path);
  }
  context_ = ctx;
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Lets the next peer on this port bind past the connections this one closed.
  setsockopt(listener_, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool bound = false;
  for (int attempt = 0; attempt < 200 && !bound; ++attempt) {
    bound = bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!bound) usleep(10000);
  }
  if (!bound || listen(listener_, 16) != 0) {
    close(listener_);
    SSL_CTX_free(ctx);
    throw std::runtime_error("cannot listen on port " + std::to_string(port));
  }
  thread_ = std::thread([this] { Serve(); });
}

TlsRawPeer::~TlsRawPeer() {
  stopping_ = true;
  thread_.join();
  close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

void TlsRawPeer::Serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    int conn = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(ssl, conn);
    if (SSL_accept(ssl) == 1) {
      // The request's head, then the reply whatever it asked.
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      std::size_t done = 0;
      while (done < response_.size()) {
        int n = SSL_write(ssl, response_.data() + done, static_cast<int>(response_.size() - done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      if (end_ == End::kCloseAlert) {
        SSL_shutdown(ssl);
      } else {
        SSL_set_quiet_shutdown(ssl, 1);  // SSL_free sends nothing either
      }
    }
    close(conn);
    SSL_free(ssl);
  }
}

}  // namespace velk::test
