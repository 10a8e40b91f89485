/*
 * Wraps a cpp-httplib server, plain or TLS, that runs on its own thread. Start registers one
 * handler for five methods. That handler records each request into seen_ and looks up a scripted
 * Handler by exact method and path, both under mutex_. Serve then turns the returned Reply into a
 * plain body, a fixed-length provider or a chunked provider.
 */
#include "support/peer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace velk::test {
namespace {

// Header names are lowered both when stored and when looked up, so lookups ignore case.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The content provider runs after Serve returns, so it holds the body through a shared pointer
// rather than a reference.
void Serve(const Reply& reply, httplib::Response& res) {
  if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  auto body = std::make_shared<std::string>(reply.body);
  // With a 10-byte body and cut_after 4, the length still says 10. The provider stops at offset 4
  // and returns false, so the client sees a short body on a closed connection.
  std::size_t limit = reply.cut_after.value_or(body->size());
  auto byte_delay = reply.byte_delay;
  auto provide = [body, limit, byte_delay](std::size_t offset, httplib::DataSink& sink) {
    if (offset >= limit) {
      if (limit < body->size()) return false;  // cut the connection
      sink.done();
      return true;
    }
    // When a byte delay is set, each call writes one byte; otherwise it writes up to 64 KiB. For
    // example, 100000 bytes go out as 65536 and then 34464.
    std::size_t n = std::min<std::size_t>(limit - offset, byte_delay.count() > 0 ? 1 : 64 * 1024);
    if (byte_delay.count() > 0) std::this_thread::sleep_for(byte_delay);
    // A client that has gone ends a slow body at once, not after all of it.
    return sink.write(body->data() + offset, n);
  };
  // A chunked reply sends no length. A cut or slow reply advertises the full body size but streams
  // it. Any other reply is sent whole.
  if (reply.chunked) {
    res.set_chunked_content_provider(reply.content_type, provide);
  } else if (reply.cut_after || byte_delay.count() > 0) {
    res.set_content_provider(
        body->size(), reply.content_type,
        [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) { return provide(offset, sink); });
  } else {
    res.set_content(*body, reply.content_type);
  }
}

}  // namespace

bool SeenRequest::HasHeader(const std::string& name) const { return headers.count(Lower(name)) > 0; }

std::string SeenRequest::Header(const std::string& name) const {
  auto it = headers.find(Lower(name));
  return it == headers.end() ? std::string() : it->second;
}

Reply Reply::Json(std::string body, int status) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

Reply Reply::File(std::string body) {
  Reply r;
  r.body = std::move(body);
  r.content_type = "application/octet-stream";
  return r;
}

Reply Reply::Envelope(int code, std::string data, std::string msg) {
  std::string body = "{\"code\":" + std::to_string(code) + ",\"msg\":\"" + msg + "\"";
  if (!data.empty()) body += ",\"data\":" + data;
  body += "}";
  return Json(std::move(body));
}

// Starts listening before the constructor returns.
Peer::Peer(int port, std::string host) : port_(port), server_(std::make_unique<httplib::Server>()) { Start(host); }

Peer::Peer(int port, std::string cert_path, std::string key_path)
    : port_(port), tls_(true), server_(std::make_unique<httplib::SSLServer>(cert_path.c_str(), key_path.c_str())) {
  Start("127.0.0.1");
}

void Peer::Start(const std::string& host) {
  // Allows one request per connection, so every request arrives on a connection of its own.
  server_->set_keep_alive_max_count(1);
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    SeenRequest seen;
    seen.method = req.method;
    seen.target = req.target;
    auto q = req.target.find('?');
    seen.path = req.target.substr(0, q);
    if (q != std::string::npos) seen.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) {
      // These are address entries that httplib adds to the header map. Dropping them leaves only
      // the headers the client sent.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
      seen.headers.emplace(Lower(name), value);
    }
    seen.body = req.body;
    // The handler is copied out under the lock and called outside it, so a slow handler does not
    // block recording or On.
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(seen);
      // The key is the method and the path without its query, so "/a?x=1" matches a handler set
      // for "/a".
      auto it = handlers_.find({seen.method, seen.path});
      if (it != handlers_.end()) handler = it->second;
    }
    if (handler) {
      Serve(handler(seen), res);
    } else {
      // Any method and path without a handler gets this 404, and the request is still recorded.
      res.status = 404;
      res.set_content("404 page not found\n", "text/plain");
    }
  };
  // The pattern matches every path, so every request of these methods passes through handle.
  server_->Get(".*", handle);
  server_->Post(".*", handle);
  server_->Put(".*", handle);
  server_->Delete(".*", handle);
  server_->Patch(".*", handle);
  // A port that the previous test just gave up can take a moment to free.
  bool bound = false;
  // Binding is retried up to 200 times, 10 ms apart, which gives about 2 seconds.
  for (int attempt = 0; attempt < 200 && !bound; ++attempt) {
    bound = server_->bind_to_port(host, port_);
    if (!bound) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!bound) {
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port_));
  }
  // The constructor returns only once the server reports that it is running, so a request sent
  // right after construction is served.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Peer::~Peer() {
  // stop makes listen_after_bind return, which lets the join finish.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void Peer::On(const std::string& method, const std::string& path, Reply reply) {
  // The reply is copied into the closure, and each matching request gets its own copy.
  On(method, path, [reply](const SeenRequest&) { return reply; });
}

void Peer::On(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  // A second On for the same method and path replaces the first.
  handlers_[{method, path}] = std::move(handler);
}

std::vector<SeenRequest> Peer::Requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

// Filters a snapshot taken under the lock, so later requests do not change the result.
std::vector<SeenRequest> Peer::Requests(const std::string& method, const std::string& path) const {
  std::vector<SeenRequest> out;
  for (auto& r : Requests()) {
    if (r.method == method && r.path == path) out.push_back(r);
  }
  return out;
}

std::string Peer::url() const { return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_); }

}  // namespace velk::test
