/*
 * Serves TLS on a loopback listener from one background thread. Each accepted connection gets a
 * handshake, the request head is read, and the reply that respond_ builds from it is written. The
 * connection then ends with a close alert or without one. The string constructor wraps a fixed
 * reply in a Respond that ignores the head. The destructor sets stopping_ and joins the thread
 * before closing the listener and freeing the shared SSL_CTX.
 */
#include "support/tls_raw_peer.h"

#include <openssl/ssl.h>
#include <unistd.h>

#include <stdexcept>

#include "support/listener.h"

namespace velk::test {

TlsRawPeer::TlsRawPeer(int port, const std::string& cert_path, const std::string& key_path, std::string response,
                       End end, int tls_version)
    : TlsRawPeer(
          port, cert_path, key_path, [response = std::move(response)](const std::string&) { return response; }, end,
          tls_version) {}

TlsRawPeer::TlsRawPeer(int port, const std::string& cert_path, const std::string& key_path, Respond respond, End end,
                       int tls_version)
    : listener_(ListenOnLoopback(port)), respond_(std::move(respond)), end_(end) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  // A nonzero tls_version pins both the minimum and the maximum, so the peer speaks only that
  // version. On any failure the constructor frees what it made and closes the listener itself,
  // because no destructor runs for a constructor that throws.
  if (!ctx ||
      (tls_version != 0 && (SSL_CTX_set_min_proto_version(ctx, tls_version) != 1 ||
                            SSL_CTX_set_max_proto_version(ctx, tls_version) != 1)) ||
      SSL_CTX_use_certificate_chain_file(ctx, cert_path.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key_path.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(ctx);
    close(listener_);
    throw std::runtime_error("cannot load " + cert_path);
  }
  context_ = ctx;
  // The thread starts last, after context_ is set, so Serve always finds a context.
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
    int conn = AcceptPending(listener_);
    // A negative result from AcceptPending restarts the loop, which re-reads stopping_ before
    // trying again.
    if (conn < 0) continue;
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(ssl, conn);
    if (SSL_accept(ssl) == 1) {
      // The request's head, then the reply whatever it asked.
      std::string head;
      char buf[4096];
      // Reading stops at the blank line that ends the head, at a closed connection or at an error;
      // any request body is left unread.
      while (head.find("\r\n\r\n") == std::string::npos) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      const std::string response = respond_(head);
      std::size_t done = 0;
      while (done < response.size()) {
        int n = SSL_write(ssl, response.data() + done, static_cast<int>(response.size() - done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      // With kCloseAlert the peer sends the close alert before the TCP close; otherwise the client
      // sees only the TCP close, as a cut connection looks.
      if (end_ == End::kCloseAlert) {
        SSL_shutdown(ssl);
      } else {
        SSL_set_quiet_shutdown(ssl, 1);  // SSL_free sends nothing either
      }
    }
    // A failed handshake also reaches here, so every accepted socket and SSL object is released.
    close(conn);
    SSL_free(ssl);
  }
}

}  // namespace velk::test
