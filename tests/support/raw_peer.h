// A loopback peer that keeps each request exactly as it came over the wire,
// for checks the parsed form hides (a header sent with an empty value).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velk::test {

class RawPeer {
 public:
  // Answers every request with `response`, a whole HTTP/1.1 reply.
  RawPeer(int port, std::string response);
  // Answers every request by `respond`, which writes to the connection `fd`
  // as it likes (a part, then nothing; an endless body). `stopping` turns
  // true when the peer goes, so that a peer that holds the line lets go.
  using Respond = std::function<void(int fd, const std::atomic<bool>& stopping)>;
  RawPeer(int port, Respond respond);
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  // Each request: its head (up to and including the blank line) and body.
  std::vector<std::string> Requests() const;

 private:
  void Listen(int port);
  void Serve();

  int listener_ = -1;
  Respond respond_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

// Writes all of `data` to the connection; false once the client has gone.
bool SendAll(int fd, std::string_view data);

// Keeps the connection open, saying nothing, until the client goes or the
// peer stops.
void HoldUntilGone(int fd, const std::atomic<bool>& stopping);

}  // namespace velk::test
