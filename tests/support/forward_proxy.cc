/*
 * Runs a loopback forward proxy. One thread accepts connections and starts a thread for each
 * client. That thread reads the request head, records its request line, rewrites the absolute-form
 * target into origin form, and relays bytes between client and origin until both sides are done.
 * The recorded request lines are the only state shared with callers, guarded by mutex_. A head it
 * cannot parse, or an origin it cannot reach, gets a 502 reply and the connection is closed.
 */
#include "support/forward_proxy.h"

#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "support/listener.h"

namespace velk::test {
namespace {

// Stops quietly on an error or a zero-byte write, so a peer that has gone away just cuts the data
// short.
void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A connection to the first address of `host` that takes one, or -1.
int ConnectTo(const std::string& host, const std::string& port) {
  // AF_UNSPEC lets both the IPv4 and IPv6 addresses of the host be tried, in the order getaddrinfo
  // returns them.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (const addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

// "http://host:port/path" split into host (brackets gone), port and path.
bool SplitTarget(std::string_view uri, std::string& host, std::string& port, std::string& path) {
  if (!uri.starts_with("http://")) return false;
  uri.remove_prefix(7);
  const auto slash = uri.find('/');
  std::string_view authority = uri.substr(0, slash);
  path = slash == std::string_view::npos ? "/" : std::string(uri.substr(slash));
  port = "80";
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
    if (authority.size() > close + 2 && authority[close + 1] == ':') port = authority.substr(close + 2);
  } else {
    // With no colon, rfind gives npos, substr keeps the whole authority as the host, and the port
    // stays 80.
    const auto colon = authority.rfind(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  return !host.empty();
}

}  // namespace

ForwardProxy::ForwardProxy(int port) : port_(port), listener_(ListenOnLoopback(port)) {
  thread_ = std::thread([this] { Serve(); });
}

ForwardProxy::~ForwardProxy() {
  // The accept thread is joined first because it is the only one that appends to forwards_; once
  // it has stopped, the vector no longer changes while it is walked.
  stopping_ = true;
  thread_.join();
  for (auto& t : forwards_) t.join();
  close(listener_);
}

std::vector<std::string> ForwardProxy::RequestLines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::string ForwardProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void ForwardProxy::Serve() {
  while (!stopping_) {
    int client = AcceptPending(listener_);
    if (client < 0) continue;
    // Threads are joined only in the destructor, so one is kept for each connection for the life
    // of the proxy.
    forwards_.emplace_back([this, client] { Forward(client); });
  }
}

void ForwardProxy::Forward(int client) {
  std::string head;
  char buf[16384];
  // Polls in 20 ms steps so that a stopping proxy is noticed while a client is idle; a client that
  // closes or fails ends the wait with a partial head.
  while (head.find("\r\n\r\n") == std::string::npos && !stopping_) {
    pollfd c{client, POLLIN, 0};
    if (poll(&c, 1, 20) <= 0) continue;
    ssize_t n = read(client, buf, sizeof buf);
    if (n <= 0) break;
    head.append(buf, static_cast<std::size_t>(n));
  }
  const auto head_end = head.find("\r\n\r\n");
  const auto line_end = head.find("\r\n");
  const std::string line = head.substr(0, line_end);
  {
    std::lock_guard lock(mutex_);
    // Recorded even when the head is incomplete or cannot be forwarded, so RequestLines shows
    // every attempt.
    lines_.push_back(line);
  }
  // "METHOD URI VERSION": sent on in origin form, the connection closed after
  // one reply so that no later request rides on it to this origin.
  const auto first_space = line.find(' '), second_space = line.rfind(' ');
  std::string host, port, path;
  int server = -1;
  if (head_end != std::string::npos && first_space != second_space &&
      SplitTarget(std::string_view(line).substr(first_space + 1, second_space - first_space - 1), host, port, path)) {
    server = ConnectTo(host, port);
  }
  if (server < 0) {
    WriteAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    close(client);
    return;
  }
  std::string fields;
  std::size_t at = line_end + 2;
  while (at < head_end + 2) {
    const auto next = head.find("\r\n", at);
    const std::string field = head.substr(at, next - at);
    const std::string name = field.substr(0, field.find(':'));
    // Connection and Proxy-Connection are dropped, matched case-blind, and a single "Connection:
    // close" is added so the origin ends the connection after its reply.
    if (strcasecmp(name.c_str(), "proxy-connection") != 0 && strcasecmp(name.c_str(), "connection") != 0) {
      fields += field + "\r\n";
    }
    at = next + 2;
  }
  // The request line is rebuilt from the method, the path and the original " HTTP/x" tail; any
  // bytes already read past the blank line, the start of a body, follow the head.
  WriteAll(server, line.substr(0, first_space) + " " + path + line.substr(second_space) + "\r\n" + fields +
                       "Connection: close\r\n\r\n" + head.substr(head_end + 4));
  // Bytes both ways (the rest of a request body, the reply) until both sides
  // have finished sending.
  bool client_open = true, server_open = true;
  while ((client_open || server_open) && !stopping_) {
    pollfd fds[2] = {{client, static_cast<short>(client_open ? POLLIN : 0), 0},
                     {server, static_cast<short>(server_open ? POLLIN : 0), 0}};
    if (poll(fds, 2, 20) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!fds[i].revents) continue;
      const int from = fds[i].fd, to = i == 0 ? server : client;
      ssize_t n = read(from, buf, sizeof buf);
      // End of input from one side is passed on as a write shutdown to the other side; once the
      // origin has finished, the client is not read any more either, since its single request is
      // complete.
      if (n <= 0) {
        shutdown(to, SHUT_WR);
        (i == 0 ? client_open : server_open) = false;
        // The reply is whole: the client's side of this connection is done too.
        if (i == 1) client_open = false;
        continue;
      }
      WriteAll(to, std::string_view(buf, static_cast<std::size_t>(n)));
    }
  }
  close(server);
  close(client);
}

}  // namespace velk::test
