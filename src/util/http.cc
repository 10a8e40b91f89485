/*
 * Sends HTTP requests through libcurl one hop at a time and follows redirects itself. Send checks
 * the headers, then for each hop parses the URL into a Target, fills a fresh Exchange and calls
 * Perform. Perform sets up a curl handle whose callbacks OnHeader, OnBody, OnOpenSocket and
 * OnProgress all write into that Exchange. At the end of each head, OnHeader decides whether the
 * body is dropped for a redirect, cut off by the body policy, streamed to the sink or buffered.
 * Send then either resolves Location and loops, or turns the Exchange into a Reply.
 */
#include "util/http.h"

#include <arpa/inet.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "util/str.h"

namespace velk::http {
namespace {

// Counts every hop, the first included, so at most ten requests go out for one Send.
constexpr int kMaxRequests = 10;  // in one redirect chain
constexpr long kConnectTimeoutSeconds = 30;
// Measured from the moment the TCP connection stands until curl reports the TLS connect as done.
constexpr std::chrono::seconds kHandshakeTimeout{10};
// Large receives cost fewer system calls; curl still hands the body over in
// pieces of at most 16 KiB, each written on its own.
constexpr long kReceiveBufferBytes = 512 * 1024;
// 256 MiB: a stated length above this reserves only this much, and the body grows past it by
// appending.
constexpr std::int64_t kMaxReserveBytes = 256 << 20;
// 8 MiB: smaller body buffers get no huge-page advice.
constexpr std::size_t kHugePagesFromBytes = 8 << 20;

// The front drops only spaces and tabs, the back also CR and LF, because header lines reach
// OnHeader with their line ending.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

bool HasLineBreakOrNul(std::string_view text) {
  // The explicit length 3 keeps the NUL inside the set, since a plain literal would end at it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The parts of a URL that decide how it is sent.
struct Target {
  std::string url;
  std::string scheme;
  std::string host;
};

Result<Target> ParseTarget(std::string_view raw) {
  std::string text;
  text.reserve(raw.size());
  for (char c : raw) {
    unsigned char u = static_cast<unsigned char>(c);
    // Control bytes are refused outright but spaces are percent-encoded, so "a b" reaches curl as
    // "a%20b".
    if (u < 0x20 || u == 0x7f) return Fail("invalid control character in URL");
    if (c == ' ') {
      text += "%20";
    } else {
      text += c;
    }
  }
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  // CURLU_NON_SUPPORT_SCHEME lets curl accept any scheme, so the check below can name the scheme
  // in its error.
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    // Without a scheme the text is no URL curl can place.
    auto colon = text.find("://");
    std::string scheme = colon == std::string::npos ? "" : text.substr(0, colon);
    return Fail("unsupported protocol scheme \"" + scheme + "\"");
  }
  auto part = [&](CURLUPart which) {
    char* value = nullptr;
    std::string out;
    if (curl_url_get(url.get(), which, &value, 0) == CURLUE_OK && value) out = value;
    curl_free(value);
    return out;
  };
  // Every part comes from curl's normalised form, so the URL that is sent is also the base for any
  // later redirect.
  Target target{part(CURLUPART_URL), part(CURLUPART_SCHEME), part(CURLUPART_HOST)};
  target.scheme = AsciiLower(target.scheme);
  if (target.scheme != "http" && target.scheme != "https") {
    return Fail("unsupported protocol scheme \"" + target.scheme + "\"");
  }
  if (target.host.empty()) return Fail("no Host in request URL");
  return target;
}

Result<std::string> ResolveReference(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return Fail("failed to parse Location header \"" + location + "\"");
  }
  char* value = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &value, 0) != CURLUE_OK || !value) {
    return Fail("failed to parse Location header \"" + location + "\"");
  }
  std::string out = value;
  curl_free(value);
  return out;
}

// Takes a copy so the brackets of an IPv6 literal can be stripped; localhost in any case,
// 127.x.x.x, ::1 and ::ffff:127.x.x.x all count.
bool IsLoopback(std::string host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (EqualsIgnoringAsciiCase(host, "localhost")) return true;
  in_addr v4;
  // s_addr is in network order, so after ntohl the top byte is the first octet.
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6;
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) return v6.s6_addr[12] == 127;
  }
  return false;
}

// The upper-case name wins; a variable that is set but empty counts as unset and falls through to
// the lower-case one.
std::string Env(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    if (const char* value = std::getenv(name); value && *value) return value;
  }
  return "";
}

// The redirect keeps the bearer token only for the same host or a subdomain.
bool SameHostOrSubdomain(const std::string& to, const std::string& from) {
  if (EqualsIgnoringAsciiCase(to, from)) return true;
  // Matches only on a dot boundary: with from example.com, api.example.com passes but
  // badexample.com fails, because the byte before the suffix must be '.'.
  return to.size() > from.size() + 1 && to[to.size() - from.size() - 1] == '.' &&
         EqualsIgnoringAsciiCase(std::string_view(to).substr(to.size() - from.size()), from);
}

// Fresh memory faulted in a small page at a time costs more than filling
// it, so the buffer of a large body asks for huge pages; a mere hint.
void AdviseHugePages(std::string& body) {
  if (body.capacity() < kHugePagesFromBytes) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(body.data());
  // madvise wants a page-aligned start, so both ends are rounded down; with 4096-byte pages, start
  // 0x1010 and capacity 0x2000 give 0x1000 to 0x3000.
  const std::uintptr_t first = start / page * page;
  const std::uintptr_t last = (start + body.capacity()) / page * page;
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// One request and its reply head, as curl reports them while it runs.
struct Exchange {
  BodyPolicy policy = BodyPolicy::kIfOk;
  // Capacity kept past the stated length when the body is reserved, copied from
  // Request::body_padding.
  std::size_t padding = 0;
  BodySink* sink = nullptr;
  long status = 0;
  std::optional<std::int64_t> content_length;
  bool compressed = false;
  std::string location;
  bool head_done = false;
  bool following = false;  // a redirect we follow: its body is dropped
  // Set when OnHeader ends the transfer under the body policy, so Perform counts curl's resulting
  // write error as success.
  bool stopped_on_purpose = false;
  std::string body;
  std::optional<Error> sink_error;
  // For the handshake's time limit, https only.
  CURL* easy = nullptr;
  curl_socket_t socket = -1;
  // Set at the first progress call after getpeername succeeds, which is when the TCP connection is
  // up.
  std::optional<std::chrono::steady_clock::time_point> connected_at;
  bool handshaken = false;
};

// curl calls this once per header line of every response on the hop, the blank closing line
// included; returning less than total aborts the transfer.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  std::size_t total = size * count;
  std::string_view line(data, total);
  if (line.starts_with("HTTP/")) {
    // Every response, interim ones included, starts afresh.
    auto space = line.find(' ');
    // Reads the three characters after the first space, so "HTTP/1.1 404 Not Found" gives 404; a
    // line with no space leaves 0.
    x.status = space == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    x.content_length.reset();
    x.compressed = false;
    x.location.clear();
    return total;
  }
  if (Trim(line).empty()) {
    // A 1xx head is interim and the real head follows, so nothing is decided yet.
    if (x.status >= 100 && x.status < 200) return total;
    x.head_done = true;
    // A redirect status without a Location header is treated as the final reply.
    x.following = IsRedirect(x.status) && !x.location.empty();
    if (x.following) return total;
    // kNever never matches, so it always stops here; kIfOk stops for any status other than 200.
    bool wanted = x.policy == BodyPolicy::kAlways || (x.policy == BodyPolicy::kIfOk && x.status == 200);
    if (!wanted) {
      x.stopped_on_purpose = true;
      return 0;  // ends the transfer at the head
    }
    // Only status 200 goes to the sink; with a sink, any other wanted status is still buffered in
    // body.
    if (x.sink && x.status == 200) {
      // A compressed reply's length counts encoded bytes, not what the sink will receive, so the
      // sink is told no length.
      ReplyHead head{x.status, x.compressed ? std::nullopt : x.content_length};
      if (auto begun = x.sink->Begin(head); !begun) {
        x.sink_error = begun.error();
        return 0;
      }
    } else if (x.content_length && !x.compressed) {
      // A stated length saves growing (and copying) a large body step by step;
      // a length beyond reason is not trusted that far.
      x.body.reserve(static_cast<std::size_t>(std::min<std::int64_t>(*x.content_length, kMaxReserveBytes)) +
                     x.padding);
      AdviseHugePages(x.body);
    }
    return total;
  }
  auto colon = line.find(':');
  // Any other line without a colon is ignored.
  if (colon == std::string_view::npos) return total;
  std::string_view name = Trim(line.substr(0, colon));
  std::string_view value = Trim(line.substr(colon + 1));
  if (EqualsIgnoringAsciiCase(name, "location")) {
    x.location = value;
  } else if (EqualsIgnoringAsciiCase(name, "content-length")) {
    char* end = nullptr;
    std::string digits(value);
    long long n = std::strtoll(digits.c_str(), &end, 10);
    // Only a whole non-negative decimal is kept; "12abc", an empty value or "-1" leave the length
    // unknown.
    if (!digits.empty() && end && *end == '\0' && n >= 0) x.content_length = n;
  } else if (EqualsIgnoringAsciiCase(name, "content-encoding")) {
    // Only gzip is asked for, so only gzip marks the body as compressed.
    x.compressed = value.find("gzip") != std::string_view::npos;
  }
  return total;
}

// Receives the decoded body bytes: dropped for a followed redirect, streamed to the sink for
// status 200, buffered otherwise; returning 0 after a sink error aborts the transfer.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  std::size_t total = size * count;
  if (x.following) return total;
  if (x.sink && x.status == 200) {
    if (auto written = x.sink->Write(std::string_view(data, total)); !written) {
      x.sink_error = written.error();
      return 0;
    }
    return total;
  }
  x.body.append(data, total);
  return total;
}

// The socket curl connects with, so that the handshake's own limit can
// count from the moment the connection stands.
curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& x = *static_cast<Exchange*>(user);
  // SOCK_CLOEXEC keeps the socket out of child processes; the descriptor is remembered so
  // OnProgress can ask whether it is connected.
  x.socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  return x.socket;
}

// Gives up on a TLS handshake that takes longer than its own limit; the
// connect time-out alone would allow it the whole 30 s.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& x = *static_cast<Exchange*>(user);
  // Once the handshake is seen as done, the check is skipped for the rest of the hop.
  if (x.handshaken) return 0;
  curl_off_t handshake_done = 0;
  curl_easy_getinfo(x.easy, CURLINFO_APPCONNECT_TIME_T, &handshake_done);
  // A non-zero app-connect time means the TLS handshake has completed.
  if (handshake_done > 0) {
    x.handshaken = true;
    return 0;
  }
  if (!x.connected_at) {
    sockaddr_storage peer;
    socklen_t length = sizeof peer;
    // Until getpeername succeeds the connect is still pending, and only the connect time-out
    // applies.
    if (x.socket < 0 || getpeername(x.socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return 0;
    x.connected_at = std::chrono::steady_clock::now();
  }
  // A non-zero return makes curl abort with CURLE_ABORTED_BY_CALLBACK, which Perform reports as
  // the handshake time-out.
  return std::chrono::steady_clock::now() - *x.connected_at > kHandshakeTimeout ? 1 : 0;
}

// Owns the header list for one hop; it must outlive curl_easy_perform, which reads it.
struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void Add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// Performs one hop of a request: 0, or curl's failure code with its cause.
int Perform(const Target& target, const std::string& method, const std::optional<std::string>& body,
                    const std::vector<std::pair<std::string, std::string>>& headers,
                    std::optional<std::chrono::milliseconds> time_left, Exchange& x, std::string& cause) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) {
    cause = "cannot create a transfer";
    return CURLE_FAILED_INIT;
  }
  CURL* h = easy.get();
  // curl writes its detailed message here; the zero fill makes an empty buffer show that it wrote
  // none.
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_URL, target.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  // HTTP/2 is tried only over TLS, so plain http stays HTTP/1.1.
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
  // The progress and socket callbacks are installed for https alone, so the handshake limit never
  // touches plain http.
  if (target.scheme == "https") {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &x);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &x);
    x.easy = h;
  }
  // At least 1 ms, because curl reads a zero time-out as no limit at all.
  if (time_left) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, time_left->count())));

  // Loopback is always reached directly, whatever the environment says.
  std::string proxy;
  std::string no_proxy = Env("NO_PROXY", "no_proxy");
  if (!IsLoopback(target.host)) {
    proxy = target.scheme == "https" ? Env("HTTPS_PROXY", "https_proxy") : Env("HTTP_PROXY", "http_proxy");
  }
  // An empty string tells curl to use no proxy, which overrides curl's own reading of the
  // environment.
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  if (!proxy.empty() && !no_proxy.empty()) curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy.c_str());

  HeaderList list;
  // An empty value after the colon removes a header that curl would add.
  list.Add("Accept:");  // curl's own defaults that we do not send
  list.Add("Expect:");
  bool has_content_type = false;
  for (const auto& [name, value] : headers) {
    std::string key = CanonicalHeaderKey(name);
    has_content_type = has_content_type || key == "Content-Type";
    // An empty value is sent as "Name;", curl's form for a header with no value, because "Name:"
    // would remove the header.
    list.Add(value.empty() ? key + ";" : key + ": " + value);
  }
  if (method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (body) {
    // Removes the form content type that curl would otherwise add to a request body.
    if (!has_content_type) list.Add("Content-Type:");
    // The explicit size allows NUL bytes in the body; curl reads the body in place, so it must
    // live until perform returns.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.list);

  CURLcode rc = curl_easy_perform(h);
  // A transfer cut short by OnHeader under the body policy counts as success.
  if (rc == CURLE_OK || x.stopped_on_purpose) return 0;
  // Only OnProgress aborts through its return value; header and body callbacks that return 0
  // produce a write error instead.
  if (rc == CURLE_ABORTED_BY_CALLBACK) {
    cause = "TLS handshake timeout";
  } else {
    cause = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
  }
  return static_cast<int>(rc);
}

}  // namespace

void GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }

std::string MethodWord(std::string_view method) {
  std::string word;
  for (std::size_t i = 0; i < method.size(); ++i) {
    char c = method[i];
    word += i == 0 ? AsciiUpper(c) : AsciiLower(c);
  }
  return word;
}

// Upper-cases the first letter and each letter after a hyphen and lower-cases the rest, so
// "x-API-key" gives "X-Api-Key".
std::string CanonicalHeaderKey(std::string_view name) {
  std::string key(name);
  bool upper = true;
  for (char& c : key) {
    c = upper ? AsciiUpper(c) : AsciiLower(c);
    upper = c == '-';
  }
  return key;
}

std::string QueryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Every other byte becomes %XX in upper-case hex, so a space gives %20 and "/" gives %2F.
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// Works through one hop per loop on copies of the method, body, headers and URL that redirects may
// change; the deadline is fixed once, so all hops share one overall time-out.
Result<Reply> Send(const Request& request, BodySink* sink) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + request.timeout;
  std::string method = request.method;
  std::optional<std::string> body = request.body;
  auto headers = request.headers;
  std::string url = request.url;
  std::string first_host;

  auto transport_error = [&](const std::string& cause) {
    return Fail(MethodWord(request.method) + " \"" + url + "\": " + cause);
  };
  // A header value can come from a reply (the bearer token); a line break in
  // it would add header lines of the peer's choosing to our request.
  for (const auto& [name, value] : headers) {
    if (HasLineBreakOrNul(name)) return transport_error("invalid header field name");
    if (HasLineBreakOrNul(value)) {
      return transport_error("invalid header field value for \"" + CanonicalHeaderKey(name) + "\"");
    }
  }

  for (int hop = 0;; ++hop) {
    auto target = ParseTarget(url);
    if (!target) return transport_error(target.error().text);
    // The first hop's host decides, for every later hop, whether the Authorization header is kept.
    if (hop == 0) first_host = target->host;

    std::optional<std::chrono::milliseconds> time_left;
    if (request.timeout.count() > 0) {
      time_left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // If the deadline has already passed between hops, the request ends without opening another
      // connection.
      if (time_left->count() <= 0) return transport_error("request timed out");
    }

    Exchange x;
    x.policy = request.body_policy;
    x.padding = request.body_padding;
    x.sink = sink;
    std::string cause;
    bool failed = Perform(*target, method, body, headers, time_left, x, cause) != 0;
    // Without a complete head there was no reply; a redirect whose transfer failed is also a
    // transport error, since its reply would not be used.
    if (!x.head_done || (failed && x.following)) return transport_error(cause.empty() ? "no reply" : cause);

    if (x.following) {
      // hop counts from 0, so a tenth request that still redirects ends the chain.
      if (hop + 1 >= kMaxRequests) return transport_error("stopped after 10 redirects");
      auto next = ResolveReference(target->url, x.location);
      if (!next) return transport_error(next.error().text);
      // 301, 302 and 303 turn any method except GET and HEAD into GET and drop the body; 307 and
      // 308 resend both unchanged.
      if (x.status == 301 || x.status == 302 || x.status == 303) {
        if (method != "GET" && method != "HEAD") method = "GET";
        body.reset();
      }
      auto next_target = ParseTarget(*next);
      // If the next URL cannot be parsed, the headers are left alone; ParseTarget on the next pass
      // then fails the request.
      if (next_target && !SameHostOrSubdomain(next_target->host, first_host)) {
        // Authorization is dropped for good, so it stays gone even if a later hop returns to the
        // first host.
        std::erase_if(headers, [](const auto& h) { return EqualsIgnoringAsciiCase(h.first, "authorization"); });
      }
      url = *next;
      continue;
    }

    Reply reply;
    reply.head.status = x.status;
    // A compressed reply's stated length counts encoded bytes, so the reply reports no length.
    if (!x.compressed) reply.head.content_length = x.content_length;
    reply.body = std::move(x.body);
    // Without a stated length the body grew step by step.
    if (reply.body.capacity() - reply.body.size() < request.body_padding) {
      reply.body.reserve(reply.body.size() + request.body_padding);
    }
    // A sink refusal takes precedence over curl's failure, because that failure is the abort the
    // refusal caused.
    if (x.sink_error) {
      reply.body_error = x.sink_error;
    } else if (failed) {
      // A failure after the head, such as a dropped connection or the time-out running out, still
      // returns the head, with the cause as the body error.
      reply.body_error = Error{cause};
    }
    return reply;
  }
}

}  // namespace velk::http
