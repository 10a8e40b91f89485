// A plain HTTP proxy on loopback, as a user's HTTP_PROXY would be: it takes
// absolute-form requests ("GET http://host:port/path HTTP/1.1"), looks the
// host up as any program of this machine would (its hosts file included),
// and passes each request on to it, one request per connection.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velk::test {

class ForwardProxy {
 public:
  explicit ForwardProxy(int port);
  ~ForwardProxy();
  ForwardProxy(const ForwardProxy&) = delete;
  ForwardProxy& operator=(const ForwardProxy&) = delete;

  // The request line of each request it was asked to forward, as sent.
  std::vector<std::string> RequestLines() const;
  std::string url() const;

 private:
  void Serve();
  void Forward(int client);

  int port_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::thread> forwards_;
};

}  // namespace velk::test
