/*
 * Runs a loopback HTTP CONNECT proxy for tests, plain or speaking TLS to its clients, which
 * records each CONNECT line and relays bytes to a loopback port. The constructor starts Serve on
 * its own thread; Serve accepts connections and starts a Tunnel thread for each one, and Tunnel
 * reads the request head, connects to the port it names and copies data both ways. Tunnel polls in
 * 20ms steps so that it notices stopping_, which the destructor sets before joining Serve and then
 * the tunnels that Serve created.
 */
#include "support/connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/listener.h"

namespace velk::test {
namespace {

int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The client's side of a tunnel: plain, or the proxy's own TLS session.
struct ClientSide {
  int fd;
  SSL* ssl = nullptr;

  ssize_t Read(char* buf, std::size_t size) {
    if (!ssl) return read(fd, buf, size);
    const int n = SSL_read(ssl, buf, static_cast<int>(size));
    // Any SSL_read result that is not a positive count becomes -1, so callers treat a close alert
    // and an error alike.
    return n > 0 ? n : -1;
  }
  void Write(const std::string& data) {
    if (!ssl) return WriteAll(fd, data);
    std::size_t done = 0;
    while (done < data.size()) {
      const int n = SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done));
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  // Bytes already read off the socket and waiting in the TLS session.
  bool Pending() const { return ssl && SSL_pending(ssl) > 0; }
  // No more from the server: over TLS the proxy's close alert says so.
  void EndSending() {
    if (ssl) SSL_shutdown(ssl);
    shutdown(fd, SHUT_WR);
  }
};

}  // namespace

ConnectProxy::ConnectProxy(int port) : port_(port), listener_(ListenOnLoopback(port)) {
  thread_ = std::thread([this] { Serve(); });
}

ConnectProxy::ConnectProxy(int port, const ServerCert& cert) : port_(port), listener_(ListenOnLoopback(port)) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, cert.cert_path.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, cert.key_path.c_str(), SSL_FILETYPE_PEM) != 1) {
    // A throwing constructor gets no destructor call, so the context and listener are released
    // here; no thread has started yet.
    SSL_CTX_free(ctx);
    close(listener_);
    throw std::runtime_error("cannot load " + cert.cert_path);
  }
  context_ = ctx;
  thread_ = std::thread([this] { Serve(); });
}

ConnectProxy::~ConnectProxy() {
  stopping_ = true;
  // Serve is joined before the tunnels because it is the only thread that adds to tunnels_.
  thread_.join();
  for (auto& t : tunnels_) t.join();
  close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::vector<std::string> ConnectProxy::Connects() const {
  std::lock_guard lock(mutex_);
  return connects_;
}

std::string ConnectProxy::url() const {
  return (context_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

void ConnectProxy::Serve() {
  while (!stopping_) {
    int client = AcceptPending(listener_);
    if (client < 0) continue;
    tunnels_.emplace_back([this, client] { Tunnel(client); });
  }
}

void ConnectProxy::Tunnel(int client_fd) {
  ClientSide client{client_fd};
  if (context_) {
    client.ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(client.ssl, client_fd);
    if (SSL_accept(client.ssl) != 1) {
      SSL_free(client.ssl);
      close(client_fd);
      return;
    }
  }
  std::string head;
  char buf[16384];
  while (head.find("\r\n\r\n") == std::string::npos && !stopping_) {
    pollfd c{client_fd, POLLIN, 0};
    // Bytes already decrypted inside the TLS session do not wake poll, so they are read without
    // waiting.
    if (!client.Pending() && poll(&c, 1, 20) <= 0) continue;
    ssize_t n = client.Read(buf, sizeof buf);
    if (n <= 0) break;
    head.append(buf, static_cast<std::size_t>(n));
  }
  const auto line_end = head.find("\r\n");
  const std::string line = head.substr(0, line_end);
  int server = -1;
  if (line.starts_with("CONNECT ")) {
    {
      std::lock_guard lock(mutex_);
      connects_.push_back(line);
    }
    // From a line such as "CONNECT host:port HTTP/1.1" only the port after the last colon is used,
    // and the host is ignored.
    auto authority = line.substr(8, line.find(' ', 8) - 8);
    auto colon = authority.rfind(':');
    if (colon != std::string::npos) server = ConnectLoopback(std::atoi(authority.c_str() + colon + 1));
  }
  if (server < 0) {
    client.Write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    client.EndSending();
    SSL_free(client.ssl);
    close(client_fd);
    return;
  }
  client.Write("HTTP/1.1 200 Connection established\r\n\r\n");
  // Anything the client sent after the head in the same read belongs to the tunnel and is passed
  // on first.
  WriteAll(server, head.substr(head.find("\r\n\r\n") + 4));
  // Bytes both ways until both sides have finished sending.
  bool client_open = true, server_open = true;
  while ((client_open || server_open) && !stopping_) {
    pollfd fds[2] = {{client_fd, static_cast<short>(client_open ? POLLIN : 0), 0},
                     {server, static_cast<short>(server_open ? POLLIN : 0), 0}};
    const bool pending = client_open && client.Pending();
    if (!pending && poll(fds, 2, 20) <= 0) continue;
    if (client_open && (pending || fds[0].revents)) {
      ssize_t n = client.Read(buf, sizeof buf);
      if (n <= 0) {
        // The client's end is passed to the server as a half-close, so the server can still send
        // its reply.
        shutdown(server, SHUT_WR);
        client_open = false;
      } else {
        WriteAll(server, std::string(buf, static_cast<std::size_t>(n)));
      }
    }
    if (server_open && fds[1].revents) {
      ssize_t n = read(server, buf, sizeof buf);
      if (n <= 0) {
        client.EndSending();
        server_open = false;
      } else {
        client.Write(std::string(buf, static_cast<std::size_t>(n)));
      }
    }
  }
  close(server);
  SSL_free(client.ssl);
  close(client_fd);
}

}  // namespace velk::test
