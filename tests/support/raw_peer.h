// A loopback peer that keeps each request exactly as it came over the wire,
// for checks the parsed form hides (a header sent with an empty value).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velk::test {

class RawPeer {
 public:
  // Answers every request with `response`, a whole HTTP/1.1 reply.
  RawPeer(int port, std::string response);
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  // Each request: its head (up to and including the blank line) and body.
  std::vector<std::string> Requests() const;

 private:
  void Serve();

  int listener_ = -1;
  std::string response_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace velk::test
