// The one HTTP client of the program, a thin layer over libcurl.
//
// Redirects are followed here rather than by curl so that the method, body
// and bearer rules of a redirect are ours; proxies come from the environment
// but never apply to loopback; gzip is asked for and undone.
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
  // For requests that begin at the remote service: none of its redirects may
  // connect to the local management service, whatever name leads there.
  bool keep_off_local_service = false;
};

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
  // ran out, the sink refused a chunk).
  std::optional<Error> body_error;
};

// Must run once, before any thread is started.
void GlobalInit();

// Sends a request and follows redirects. The error result is the transport
// error: no reply at all. With a sink, the body of a status-200 reply goes
// to the sink instead of Reply::body.
Result<Reply> Send(const Request& request, BodySink* sink = nullptr);

// "Get", "Post", "Delete": the method as the transport error shows it.
std::string MethodWord(std::string_view method);

// A header name in canonical form: "norvexkey" -> "Norvexkey", "content-type" -> "Content-Type".
std::string CanonicalHeaderKey(std::string_view name);

// RFC 3986 percent-encoding of everything but the unreserved characters.
std::string QueryEscape(std::string_view text);

}  // namespace velk::http
