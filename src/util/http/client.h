// The one HTTP client of the program, a thin layer over libcurl.
//
// Redirects are followed here rather than by curl so that the method, body
// and bearer rules of a redirect are ours; proxies come from the environment
// but never apply to loopback; gzip is asked for and undone here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.h"
#include "util/http/loopback_guard.h"

namespace velk::http {

// When the reply body is read into memory.
enum class BodyPolicy {
  kIfOk,    // only for status 200; other bodies are left unread
  kAlways,  // whatever the status
  kNever,   // the reply ends at its head
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // names are canonicalised
  std::optional<std::string> body;                           // sent with its length
  std::chrono::milliseconds timeout{0};                      // overall, body included; 0 for none
  BodyPolicy body_policy = BodyPolicy::kIfOk;
  // Bytes kept allocated past the end of Reply::body, for a parser that
  // reads ahead; reserved with the stated length, so the body is not moved.
  std::size_t body_padding = 0;
  // Once connected, the request fails when no byte has arrived for this
  // long, however long a transfer that keeps moving takes; none for no limit.
  std::optional<std::chrono::seconds> stall_limit;
  // The port none of its redirects may reach on this machine, whether or not
  // a proxy would carry the hop; none for no such port.
  std::optional<LoopbackGuard> redirect_guard;
};

// The most a reply read into memory may hold, decoded.
inline constexpr std::size_t kMaxMemoryBodyBytes = std::size_t{256} << 20;

struct ReplyHead {
  long status = 0;
  // The stated length; unknown when the reply states none or came compressed.
  std::optional<std::int64_t> content_length;
};

// Receives the body of a status-200 reply as it streams in.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // Called once the head of a status-200 reply is complete, before any body
  // byte; an error ends the transfer there and becomes the body error.
  virtual Status Begin(const ReplyHead& head) {
    (void)head;
    return {};
  }
  // An error stops the transfer and becomes the reply's body error.
  virtual Status Write(std::string_view chunk) = 0;
};

struct Reply {
  ReplyHead head;
  std::string body;
  // A failure while reading the body (the connection dropped, the time-out
  // ran out, the body stalled, was cut short, could not be decoded or grew
  // past its cap, the sink refused a chunk).
  std::optional<Error> body_error;
};

// Must run once, before any thread is started.
void GlobalInit();

// Sends a request and follows redirects. The error result is the transport
// error: no reply at all, or a redirect refused (one that would carry a
// non-empty body where the bearer token may not go, see BearerMayFollow). With
// a sink, the body of a status-200 reply goes to the sink instead of
// Reply::body.
Result<Reply> Send(const Request& request, BodySink* sink = nullptr);

// "Get", "Post", "Delete": the method as the transport error shows it.
std::string MethodWord(std::string_view method);

// A header name in canonical form: "norvexkey" -> "Norvexkey", "content-type" -> "Content-Type".
std::string CanonicalHeaderKey(std::string_view name);

// Every byte but the unreserved characters (letters, digits and -._~) as an
// upper-case %XX, as libcurl escapes a URL's parts.
std::string PercentEncode(std::string_view text);

}  // namespace velk::http
