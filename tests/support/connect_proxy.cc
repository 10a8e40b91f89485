#include "support/connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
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

}  // namespace

ConnectProxy::ConnectProxy(int port) : port_(port), listener_(ListenOnLoopback(port)) {
  thread_ = std::thread([this] { Serve(); });
}

ConnectProxy::~ConnectProxy() {
  stopping_ = true;
  thread_.join();
  for (auto& t : tunnels_) t.join();
  close(listener_);
}

std::vector<std::string> ConnectProxy::Connects() const {
  std::lock_guard lock(mutex_);
  return connects_;
}

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void ConnectProxy::Serve() {
  while (!stopping_) {
    int client = AcceptPending(listener_);
    if (client < 0) continue;
    tunnels_.emplace_back([this, client] { Tunnel(client); });
  }
}

void ConnectProxy::Tunnel(int client) {
  std::string head;
  char buf[16384];
  while (head.find("\r\n\r\n") == std::string::npos && !stopping_) {
    pollfd c{client, POLLIN, 0};
    if (poll(&c, 1, 20) <= 0) continue;
    ssize_t n = read(client, buf, sizeof buf);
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
    auto authority = line.substr(8, line.find(' ', 8) - 8);
    auto colon = authority.rfind(':');
    if (colon != std::string::npos) server = ConnectLoopback(std::atoi(authority.c_str() + colon + 1));
  }
  if (server < 0) {
    WriteAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    close(client);
    return;
  }
  WriteAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
  WriteAll(server, head.substr(head.find("\r\n\r\n") + 4));
  // Bytes both ways until both sides have finished sending.
  bool client_open = true, server_open = true;
  while ((client_open || server_open) && !stopping_) {
    pollfd fds[2] = {{client, static_cast<short>(client_open ? POLLIN : 0), 0},
                     {server, static_cast<short>(server_open ? POLLIN : 0), 0}};
    if (poll(fds, 2, 20) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!fds[i].revents) continue;
      const int from = fds[i].fd, to = i == 0 ? server : client;
      ssize_t n = read(from, buf, sizeof buf);
      if (n <= 0) {
        shutdown(to, SHUT_WR);
        (i == 0 ? client_open : server_open) = false;
        continue;
      }
      WriteAll(to, std::string(buf, static_cast<std::size_t>(n)));
    }
  }
  close(server);
  close(client);
}

}  // namespace velk::test
