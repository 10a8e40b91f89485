// A scripted HTTP peer on loopback: tests say what it answers and read back
// every request it received.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/ports.h"

namespace httplib {
class Server;
}

namespace velk::test {

struct SeenRequest {
  std::string method;
  std::string path;                                 // as sent, before any decoding
  std::string query;                                // the raw text after "?", empty when none
  std::string target;                               // path and query as sent
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;

  bool HasHeader(const std::string& name) const;
  std::string Header(const std::string& name) const;  // empty when absent
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};       // wait before answering
  std::optional<std::size_t> cut_after;     // close after this many body bytes
  bool chunked = false;                     // state no length
  std::chrono::milliseconds byte_delay{0};  // send the body one byte at a time, this slowly

  static Reply Json(std::string body, int status = 200);
  // A file's bytes, typed so that no peer compresses them.
  static Reply File(std::string body);
  // An envelope {"code":code,"msg":..,"data":data}; data is raw JSON or empty for none.
  static Reply Envelope(int code, std::string data = "", std::string msg = "");
};

using Handler = std::function<Reply(const SeenRequest&)>;

class Peer {
 public:
  // Listens on host:port until destroyed; a peer with no answer for a request
  // replies 404.
  explicit Peer(int port, std::string host = "127.0.0.1");
  Peer(int port, std::string cert_path, std::string key_path);  // https
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Every request with this method and path gets this reply.
  void On(const std::string& method, const std::string& path, Reply reply);
  void On(const std::string& method, const std::string& path, Handler handler);

  std::vector<SeenRequest> Requests() const;
  std::vector<SeenRequest> Requests(const std::string& method, const std::string& path) const;
  int port() const { return port_; }
  std::string url() const;

 private:
  void Start(const std::string& host);

  int port_;
  bool tls_ = false;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Handler> handlers_;
  std::vector<SeenRequest> seen_;
};

}  // namespace velk::test
