#include "util/http/client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "util/http/bearer_scope.h"
#include "util/http/content_decoder.h"
#include "util/http/h2_stream_end.h"
#include "util/http/loopback_guard.h"
#include "util/http/receive_watch.h"
#include "util/http/reply_framing.h"
#include "util/http/stall_clock.h"
#include "util/http/tls_end.h"
#include "util/os/huge_pages.h"
#include "util/text/ascii.h"

namespace velk::http {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRequests = 10;  // in one redirect chain
constexpr long kConnectTimeoutSeconds = 30;
constexpr std::chrono::seconds kHandshakeTimeout{10};
// Large receives cost fewer system calls; curl still hands the body over in
// pieces of at most 16 KiB, each written on its own.
constexpr long kReceiveBufferBytes = 512 * 1024;

bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A header value can come from a reply (the bearer token); a line break in
// it would add header lines of the peer's choosing to our request.
Status CheckHeaders(const Request& request) {
  for (const auto& [name, value] : request.headers) {
    if (HasLineBreakOrNul(name)) return Fail("invalid header field name");
    if (HasLineBreakOrNul(value)) return Fail("invalid header field value for \"" + CanonicalHeaderKey(name) + "\"");
  }
  return {};
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The parts of a URL that decide how it is sent.
struct Target {
  std::string url;
  std::string scheme;
  std::string host;
  int port = 0;  // the scheme's own when the URL names none
};

Result<Target> ParseTarget(std::string_view raw) {
  std::string text;
  text.reserve(raw.size());
  for (char c : raw) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return Fail("invalid control character in URL");
    if (c == ' ') {
      text += "%20";
    } else {
      text += c;
    }
  }
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    // Without a scheme the text is no URL curl can place.
    auto colon = text.find("://");
    std::string scheme = colon == std::string::npos ? "" : text.substr(0, colon);
    return Fail("unsupported protocol scheme \"" + scheme + "\"");
  }
  auto part = [&](CURLUPart which, unsigned int flags = 0) {
    char* value = nullptr;
    std::string out;
    if (curl_url_get(url.get(), which, &value, flags) == CURLUE_OK && value) out = value;
    curl_free(value);
    return out;
  };
  Target target{part(CURLUPART_URL), AsciiLower(part(CURLUPART_SCHEME)), part(CURLUPART_HOST),
                std::atoi(part(CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str())};
  if (target.scheme != "http" && target.scheme != "https") {
    return Fail("unsupported protocol scheme \"" + target.scheme + "\"");
  }
  if (target.host.empty()) return Fail("no Host in request URL");
  return target;
}

Result<std::string> ResolveReference(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  char* value = nullptr;
  if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_URL, &value, 0) != CURLUE_OK || !value) {
    return Fail("failed to parse Location header \"" + location + "\"");
  }
  std::string out = value;
  curl_free(value);
  return out;
}

bool IsLoopback(std::string host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (EqualsIgnoringAsciiCase(host, "localhost")) return true;
  in_addr v4;
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6;
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) return v6.s6_addr[12] == 127;
  }
  return false;
}

std::string Env(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    if (const char* value = std::getenv(name); value && *value) return value;
  }
  return "";
}

// The proxy the environment names for this target; none for loopback, which
// is always reached directly, whatever the environment says. NO_PROXY is
// curl's to apply.
std::string ProxyFor(const Target& target) {
  if (IsLoopback(target.host)) return "";
  return target.scheme == "https" ? Env("HTTPS_PROXY", "https_proxy") : Env("HTTP_PROXY", "http_proxy");
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void Add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// What the reply head has said so far.
struct Head {
  long status = 0;
  Framing framing;          // its stated length as stated, whatever the encoding
  std::string codings;      // every Content-Encoding value, in order
  bool compressed = false;  // known once the head is complete
  std::string location;
};

// The head as the caller sees it: a compressed body's stated length says
// nothing of the body it gets.
ReplyHead HeadForCaller(const Head& head) {
  return {head.status, head.compressed ? std::nullopt : head.framing.content_length};
}

// What becomes of the reply, decided when its head is complete.
enum class Stage {
  kHead,          // the head is still arriving
  kBody,          // the body is read, into memory or the sink
  kRedirect,      // a redirect to follow: its body is dropped
  kBodyUnwanted,  // the transfer ended at the head on purpose
};

// The socket curl connects with and the moment it stood, so that the TLS
// handshake's own limit counts from there; https only.
struct HandshakeClock {
  CURL* easy = nullptr;
  curl_socket_t socket = -1;
  std::optional<Clock::time_point> connected_at;
  bool done = false;
};

// The client's own state while one request of a chain runs.
struct Transfer {
  // A constructor, not designated initializers: with those, g++ 12 at -O3
  // takes the clean-up an exception would run for reads of unset members.
  Transfer(const Request& request, BodySink* sink, const LoopbackGuard* redirect_guard)
      : request(request), sink(sink), redirect_guard(redirect_guard) {}

  const Request& request;
  BodySink* const sink;
  char curl_error[CURL_ERROR_SIZE] = {};
  HeaderList header_lines;
  HandshakeClock handshake;
  StallClock stall{request.stall_limit.value_or(std::chrono::seconds::zero())};
  // What curl's callbacks have gathered of the reply.
  Head head;
  Stage stage = Stage::kHead;
  BodyEnd body_end = BodyEnd::kClose;  // how the body's end is proven, judged with its head
  std::unique_ptr<ContentDecoder> decoder;
  std::int64_t undecoded_body_bytes = 0;
  bool sink_begun = false;
  std::string body;
  TlsCloseWatch tls_close;
  H2StreamWatch h2_stream;
  // The hop is a redirect that may not reach this port; null for any other.
  const LoopbackGuard* redirect_guard = nullptr;
  // Why our side ended the transfer: a bad head, a body we could not take,
  // a clock that ran out, a connection refused.
  std::optional<Error> failure;
  // Last, so that it goes before all that curl was given.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy{curl_easy_init(), curl_easy_cleanup};
};

// Decides what becomes of the body; false ends the transfer at the head.
bool OnHeadComplete(Transfer& t) {
  if (t.head.status >= 100 && t.head.status < 200) return true;  // an interim response; the real one follows
  if (IsRedirect(t.head.status) && !t.head.location.empty()) {
    t.stage = Stage::kRedirect;
    return true;
  }
  const BodyPolicy policy = t.request.body_policy;
  if (!(policy == BodyPolicy::kAlways || (policy == BodyPolicy::kIfOk && t.head.status == 200))) {
    t.stage = Stage::kBodyUnwanted;
    return false;
  }
  // The framing is judged before anything of the body is kept; a reply
  // refused for it has a head and a body error.
  auto end = ProofOfEnd(t.head.framing, t.head.status);
  if (!end) {
    t.stage = Stage::kBody;
    t.failure = end.error();
    return false;
  }
  t.body_end = *end;
  if (t.body_end == BodyEnd::kClose && t.handshake.easy) NoteTlsOrigin(t.easy.get(), &t.tls_close);
  auto decoder = ContentDecoder::For(t.head.codings);
  if (!decoder) {
    t.failure = decoder.error();
    return false;
  }
  t.decoder = std::move(*decoder);
  t.head.compressed = t.decoder != nullptr;
  t.stage = Stage::kBody;
  if (t.sink && t.head.status == 200) {
    // One reply, one file: a sink begun twice would start the file over.
    if (t.sink_begun) {
      t.failure = Error{"a second reply head after the body began"};
      return false;
    }
    t.sink_begun = true;
    if (auto begun = t.sink->Begin(HeadForCaller(t.head)); !begun) {
      t.failure = begun.error();
      return false;
    }
  } else if (t.head.framing.content_length && !t.head.compressed) {
    // A stated length saves growing (and copying) a large body step by step;
    // a length beyond reason is not trusted that far.
    t.body.reserve(
        static_cast<std::size_t>(std::min<std::int64_t>(*t.head.framing.content_length, kMaxMemoryBodyBytes)) +
        t.request.body_padding);
    if (t.body.capacity() >= kHugePagesFromBytes) AdviseHugePages(t.body.data(), t.body.capacity());
  }
  return true;
}

// No exception may cross libcurl's C frames: one ends the transfer as a
// failure of ours (memory running out while a body grows, say).
template <typename Step>
std::size_t WithoutExceptions(Transfer& t, Step step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    t.failure = Error{"out of memory"};
  } catch (const std::exception& e) {
    t.failure = Error{e.what()};
  }
  return 0;
}

std::size_t ReadHeaderLine(Transfer& t, char* data, std::size_t total) {
  const std::string_view line(data, total);
  if (t.stage != Stage::kHead) {
    // After a complete head come only the trailer fields of a chunked body,
    // which change nothing, or a new head: one that would follow a body
    // already under way is refused.
    if (!line.starts_with("HTTP/")) return total;
    if (t.sink_begun || t.undecoded_body_bytes > 0) {
      t.failure = Error{"a second reply head after the body began"};
      return 0;
    }
    t.stage = Stage::kHead;
  }
  if (line.starts_with("HTTP/")) {
    // Every response, interim ones included, starts afresh.
    auto space = line.find(' ');
    t.head = {.status = space == std::string_view::npos
                            ? 0
                            : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10),
              .framing = {.http2 = line.starts_with("HTTP/2")}};
    return total;
  }
  // Only an empty line ends the head; one of blanks is no header at all.
  if (line == "\r\n" || line == "\n") return OnHeadComplete(t) ? total : 0;
  // The line's end goes, CR and LF, with any blanks mixed in before it.
  const std::string_view fields = line.substr(0, line.find_last_not_of(" \t\r\n") + 1);
  auto colon = fields.find(':');
  if (colon == std::string_view::npos) return total;
  std::string_view name = TrimBlanks(fields.substr(0, colon));
  std::string_view value = TrimBlanks(fields.substr(colon + 1));
  if (EqualsIgnoringAsciiCase(name, "location")) {
    t.head.location = value;
  } else if (EqualsIgnoringAsciiCase(name, "content-length")) {
    if (auto noted = NoteContentLength(t.head.framing, value); !noted) {
      t.failure = noted.error();
      return 0;
    }
  } else if (EqualsIgnoringAsciiCase(name, "transfer-encoding")) {
    NoteTransferCoding(t.head.framing, value);
  } else if (EqualsIgnoringAsciiCase(name, "content-encoding")) {
    t.head.codings += t.head.codings.empty() ? std::string(value) : "," + std::string(value);
  }
  return total;
}

// Hands decoded body bytes to the sink, or keeps them within the cap.
Status Deliver(Transfer& t, std::string_view piece) {
  if (t.sink && t.head.status == 200) return t.sink->Write(piece);
  if (piece.size() > kMaxMemoryBodyBytes - t.body.size()) {
    return Fail("reply body larger than " + std::to_string(kMaxMemoryBodyBytes >> 20) + " MiB");
  }
  t.body.append(piece);
  return {};
}

Status Decode(Transfer& t, std::string_view chunk) {
  if (!t.decoder) return Deliver(t, chunk);
  return t.decoder->Write(chunk, [&t](std::string_view piece) { return Deliver(t, piece); });
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  return WithoutExceptions(t, [&] { return ReadHeaderLine(t, data, size * count); });
}

std::size_t ReadBody(Transfer& t, char* data, std::size_t total) {
  if (t.stage == Stage::kRedirect) return total;
  t.undecoded_body_bytes += static_cast<std::int64_t>(total);
  // Only chunks can bring more than the stated length; nothing past it is kept.
  if (const auto& stated = t.head.framing.content_length; stated && t.undecoded_body_bytes > *stated) {
    t.failure = Error{"body longer than its stated length of " + std::to_string(*stated) + " bytes"};
    return 0;
  }
  if (auto taken = Decode(t, std::string_view(data, total)); !taken) {
    t.failure = taken.error();
    return 0;
  }
  t.stall.BytesArrived();  // a slow disk is no quiet peer
  return total;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  return WithoutExceptions(t, [&] { return ReadBody(t, data, size * count); });
}

// The checks that only the end of a body can make; an error is its body error.
Status FinishBody(Transfer& t) {
  if (t.decoder) {
    if (auto finished = t.decoder->Finish([&t](std::string_view piece) { return Deliver(t, piece); }); !finished) {
      return finished;
    }
  }
  // Whatever framed the body, it may not fall short of the length it stated;
  // 204 and 304 have no body, whatever length they state.
  const auto& stated = t.head.framing.content_length;
  if (stated && t.undecoded_body_bytes < *stated && t.body_end != BodyEnd::kNone) {
    return Fail("transfer closed with " + std::to_string(*stated - t.undecoded_body_bytes) +
                " bytes remaining to read");
  }
  return {};
}

// Judged on the address about to be connected to, so that no name or
// spelling of loopback gets past it.
curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.redirect_guard && t.redirect_guard->Refuses(&address->addr, address->addrlen)) {
    t.failure = Error{t.redirect_guard->refusal};
    return CURL_SOCKET_BAD;
  }
  t.handshake.socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  return t.handshake.socket;
}

// Gives up on a TLS handshake that takes longer than its own limit; the
// connect time-out alone would allow it the whole 30 s.
bool HandshakeOverdue(HandshakeClock& clock) {
  if (clock.done) return false;
  curl_off_t handshake_done = 0;
  curl_easy_getinfo(clock.easy, CURLINFO_APPCONNECT_TIME_T, &handshake_done);
  if (handshake_done > 0) {
    clock.done = true;
    return false;
  }
  if (!clock.connected_at) {
    sockaddr_storage peer;
    socklen_t length = sizeof peer;
    if (clock.socket < 0 || getpeername(clock.socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    clock.connected_at = Clock::now();
  }
  return Clock::now() - *clock.connected_at > kHandshakeTimeout;
}

// Every request's clocks: the TLS handshake's own limit, and the stall limit
// of a request that has one.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.handshake.easy && HandshakeOverdue(t.handshake)) {
    t.failure = Error{"TLS handshake timeout"};
    return 1;
  }
  if (!t.request.stall_limit) return 0;
  curl_off_t connected = 0;
  curl_easy_getinfo(t.easy.get(), t.handshake.easy ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &connected);
  if (!t.stall.Stalled(connected > 0)) return 0;
  t.failure = Error{"no data received for " + std::to_string(t.request.stall_limit->count()) + " seconds"};
  return 1;
}

// Every option the client gives curl. Requests differ only in what their
// caller asks for: the node requests, for one, in their overall time-out.
void SetOptions(Transfer& t, const Target& target, const std::string& proxy) {
  CURL* h = t.easy.get();
  const Request& request = t.request;
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.curl_error);
  curl_easy_setopt(h, CURLOPT_URL, target.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  // Asked for, but undone by our own decoder, which knows a cut stream.
  curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  if (target.scheme == "https") {
    t.handshake.easy = h;
    // Without the watch a body that ends at the close has no proof of its
    // end; such a body is then refused, not taken on trust.
    (void)WatchTlsClose(h, &t.tls_close);
  }
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &t);
  if (request.timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));

  const std::string no_proxy = Env("NO_PROXY", "no_proxy");
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  // The proxy's answer to CONNECT is no reply of the server's: the head
  // callback sees only the server's heads.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!proxy.empty() && !no_proxy.empty()) curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy.c_str());

  t.header_lines.Add("Accept:");  // curl's own defaults that we do not send
  t.header_lines.Add("Expect:");
  bool has_content_type = false;
  for (const auto& [name, value] : request.headers) {
    std::string key = CanonicalHeaderKey(name);
    has_content_type = has_content_type || key == "Content-Type";
    t.header_lines.Add(value.empty() ? key + ";" : key + ": " + value);
  }
  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // A POST without a body sends an empty one: libcurl would read it from
  // standard input.
  if (request.body || request.method == "POST") {
    const std::string_view body = request.body ? std::string_view(*request.body) : std::string_view("");
    if (!has_content_type) t.header_lines.Add("Content-Type:");
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.header_lines.list);
}

// A body read to what looked like its end, which nothing proves: over TLS
// a close without the server's close alert, over HTTP/2 a stream reset
// before END_STREAM, whatever the reset's code.
std::optional<Error> UnprovenEnd(Transfer& t, const Target& target) {
  if (target.scheme == "https" && t.body_end == BodyEnd::kClose) {
    if (!t.tls_close.installed) return Error{"the end of the reply could not be verified: no TLS close alert is seen"};
    if (!t.tls_close.close_alert) return Error{"unexpected EOF"};
  }
  if (SpokeHttp2(t.easy.get())) {
    if (!t.h2_stream.saw_frame)
      return Error{"the end of the HTTP/2 reply could not be verified: no frame of it was seen"};
    if (!t.h2_stream.end_stream) return Error{"HTTP/2 stream reset before the end of the reply"};
  }
  return std::nullopt;
}

// What one request of a chain comes back with, short of a transport error.
struct HopReply {
  Reply reply;                          // its status only, for a redirect
  std::optional<std::string> location;  // a redirect to follow
};

// Sends one request of a chain, its time-out being what is left of the
// chain's. The error is the cause of a transport error.
Result<HopReply> SendHop(const Request& request, const Target& target, BodySink* sink, bool redirected) {
  const LoopbackGuard* guard = redirected && request.redirect_guard ? &*request.redirect_guard : nullptr;
  const std::string proxy = ProxyFor(target);
  // Through a proxy the socket is the proxy's, and the proxy would connect
  // to the hop's target on our behalf: that target is judged before it goes.
  if (guard && !proxy.empty() && guard->RefusesHost(target.host, target.port)) return Fail(guard->refusal);
  Transfer t(request, sink, guard);
  if (!t.easy) return Fail("cannot create a transfer");
  SetOptions(t, target, proxy);
  t.h2_stream.easy = t.easy.get();
  const CURLcode rc = [&] {
    ScopedH2StreamWatch watch(&t.h2_stream);
    ScopedReceiveWatch receipts(&t.stall);
    return curl_easy_perform(t.easy.get());
  }();

  std::optional<Error> failure;  // a transfer ended at the head on purpose did not fail
  if (t.failure) {
    failure = t.failure;  // our own reason says more than curl's
  } else if (rc != CURLE_OK && t.stage != Stage::kBodyUnwanted) {
    failure = Error{t.curl_error[0] ? t.curl_error : curl_easy_strerror(rc)};
  }
  if (!failure && t.stage == Stage::kBody) {
    if (auto finished = FinishBody(t); !finished) failure = finished.error();
  }
  if (!failure && t.stage == Stage::kBody) failure = UnprovenEnd(t, target);
  if (t.stage == Stage::kHead || (failure && t.stage == Stage::kRedirect)) {
    return Fail(failure.value_or(Error{"no reply"}));
  }
  if (t.stage == Stage::kRedirect) {
    return HopReply{.reply = {.head = {.status = t.head.status}}, .location = std::move(t.head.location)};
  }

  Reply reply{.head = HeadForCaller(t.head), .body = std::move(t.body), .body_error = failure};
  // Without a stated length the body grew step by step.
  if (reply.body.capacity() - reply.body.size() < request.body_padding) {
    reply.body.reserve(reply.body.size() + request.body_padding);
  }
  return HopReply{.reply = std::move(reply)};
}

}  // namespace

void GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }

std::string MethodWord(std::string_view method) {
  std::string word = AsciiLower(method);
  if (!word.empty()) word.front() = AsciiUpper(word.front());
  return word;
}

std::string CanonicalHeaderKey(std::string_view name) {
  std::string key(name);
  bool upper = true;
  for (char& c : key) {
    c = upper ? AsciiUpper(c) : AsciiLower(c);
    upper = c == '-';
  }
  return key;
}

std::string PercentEncode(std::string_view text) {
  // libcurl takes a bounded length at a time; each byte is escaped on its
  // own, so the pieces escape as the whole would.
  constexpr std::size_t kPieceBytes = 1 << 20;
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += kPieceBytes) {
    const std::string_view piece = text.substr(at, kPieceBytes);
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(nullptr, piece.data(), static_cast<int>(piece.size())), curl_free);
    if (!escaped) throw std::bad_alloc();  // as the string it grows would
    out += escaped.get();
  }
  return out;
}

Result<Reply> Send(const Request& request, BodySink* sink) {
  const auto deadline = Clock::now() + request.timeout;
  Request hop = request;  // as the redirects leave it
  auto transport_error = [&](const std::string& cause) {
    return Fail(MethodWord(request.method) + " \"" + hop.url + "\": " + cause);
  };
  if (auto checked = CheckHeaders(request); !checked) return transport_error(checked.error().text);

  Origin first;
  for (int sent = 0;; ++sent) {
    auto target = ParseTarget(hop.url);
    if (!target) return transport_error(target.error().text);
    const Origin origin{target->scheme, target->host, target->port};
    if (sent == 0) first = origin;
    if (!BearerMayFollow(first, origin)) {
      // A body (a password's digest, say) goes only where the token would;
      // 301, 302 and 303 have dropped it already.
      if (hop.body && !hop.body->empty()) {
        return transport_error("redirect refused: it would carry the request body beyond " + first.scheme + "://" +
                               first.host + ":" + std::to_string(first.port));
      }
      // Once dropped, the token stays dropped for the rest of the chain.
      std::erase_if(hop.headers, [](const auto& h) { return EqualsIgnoringAsciiCase(h.first, "authorization"); });
    }
    if (request.timeout.count() > 0) {
      hop.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (hop.timeout.count() <= 0) return transport_error("request timed out");
    }

    auto answer = SendHop(hop, *target, sink, sent > 0);
    if (!answer) return transport_error(answer.error().text);
    if (!answer->location) return std::move(answer->reply);

    if (sent + 1 >= kMaxRequests)
      return transport_error("stopped after " + std::to_string(kMaxRequests) + " redirects");
    auto next = ResolveReference(target->url, *answer->location);
    if (!next) return transport_error(next.error().text);
    // 301, 302 and 303 ask for a GET without the body; 307 and 308 keep both.
    if (long status = answer->reply.head.status; status == 301 || status == 302 || status == 303) {
      if (hop.method != "GET" && hop.method != "HEAD") hop.method = "GET";
      hop.body.reset();
    }
    hop.url = *next;
  }
}

}  // namespace velk::http
