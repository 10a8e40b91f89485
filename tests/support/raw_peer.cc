/*
 * Listens on loopback and serves one connection at a time on one thread. Each request's bytes are
 * read until its head and its Content-Length body are in, stored as they came, and then the
 * connection goes to respond_ and is closed. The destructor sets stopping_, joins the thread, then
 * closes the listener.
 */
#include "support/raw_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "support/listener.h"

namespace velk::test {

RawPeer::RawPeer(int port, std::string response)
    : RawPeer(port, [response = std::move(response)](int fd, const std::atomic<bool>&) {
        (void)!write(fd, response.data(), response.size());
      }) {}

RawPeer::RawPeer(int port, Respond respond) : respond_(std::move(respond)) { Listen(port); }

void RawPeer::Listen(int port) {
  listener_ = ListenOnLoopback(port);
  thread_ = std::thread([this] { Serve(); });
}

RawPeer::~RawPeer() {
  // stopping_ is set before the join so that Serve, and a respond_ waiting in HoldUntilGone, both
  // return.
  stopping_ = true;
  thread_.join();
  close(listener_);
}

std::vector<std::string> RawPeer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RawPeer::Serve() {
  while (!stopping_) {
    int conn = AcceptPending(listener_);
    // AcceptPending gives up after 20 ms, so stopping_ is checked between attempts.
    if (conn < 0) continue;
    std::string data;
    std::size_t want = std::string::npos;
    char buf[4096];
    while (data.size() < want) {
      pollfd c{conn, POLLIN, 0};
      // Two seconds of silence ends the read, and whatever has arrived is stored as is.
      if (poll(&c, 1, 2000) <= 0) break;
      ssize_t n = read(conn, buf, sizeof buf);
      if (n <= 0) break;
      data.append(buf, static_cast<std::size_t>(n));
      if (want == std::string::npos) {
        auto end = data.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        std::size_t length = 0;
        auto at = data.find("Content-Length: ");
        // Only a "Content-Length: " inside the head counts. With the head ending at offset 100 and
        // a length of 5, want is 109.
        if (at != std::string::npos && at < end) length = std::strtoul(data.c_str() + at + 16, nullptr, 10);
        want = end + 4 + length;
      }
    }
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(data);
    }
    respond_(conn, stopping_);
    close(conn);
  }
}

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a closed connection into an error instead of SIGPIPE.
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void HoldUntilGone(int fd, const std::atomic<bool>& stopping) {
  char buf[4096];
  while (!stopping) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, 20);
    if (ready < 0) return;
    // A read of zero or less means the client closed the connection or an error occurred.
    if (ready > 0 && read(fd, buf, sizeof buf) <= 0) return;
  }
}

}  // namespace velk::test
