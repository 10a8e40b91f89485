// ctest-labels: threads
#include "util/http/client.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "support/compress.h"
#include "support/connect_proxy.h"
#include "support/gzip.h"
#include "support/listener.h"
#include "support/paths.h"
#include "support/peer.h"
#include "support/proxied_names.h"
#include "support/raw_peer.h"
#include "support/run.h"
#include "support/scoped_env.h"
#include "support/test_ca.h"
#include "support/tls_raw_peer.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;

// Default peer port; Url can take another, as port 1 below, where the request is expected to fail
// to connect.
constexpr int kPort = test::kPeerPort;
using test::kProxyPort;

std::string Url(const std::string& path, int port = kPort) { return test::LoopbackUrl(port) + path; }
std::string SecureUrl(const std::string& path) { return "https://127.0.0.1:" + std::to_string(kPort) + path; }

// A transport error starts with the method word (Post, Get), the quoted URL and ": ", then the
// cause; with no method given the word is Get.
TEST(HttpClient, TransportErrorNamesMethodAndUrl) {
  auto reply = http::Send({.method = "POST", .url = Url("/x", 1), .body = "{}"});
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().text.starts_with("Post \"http://127.0.0.1:1/x\": ")) << reply.error().text;

  // An empty, path-only, non-HTTP or host-less URL fails the same way, before any peer is
  // involved.
  for (const char* url : {"", test::kLoginPath, "ftp://127.0.0.1/x", "http:///x"}) {
    auto bad = http::Send({.url = url});
    ASSERT_FALSE(bad) << url;
    EXPECT_TRUE(bad.error().text.starts_with(std::string("Get \"") + url + "\": ")) << bad.error().text;
  }
}

TEST(HttpClient, SendsOnlyTheHeadersItIsGiven) {
  Peer peer(kPort);
  peer.On("POST", "/p", Reply::Json("ok"));
  // Content-Length 7 is the byte count of {"a":1}.
  auto reply = http::Send({.method = "POST", .url = Url("/p"), .headers = {{"norvexkey", ""}}, .body = "{\"a\":1}"});
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(reply->head.status, 200);
  EXPECT_EQ(reply->body, "ok");
  auto seen = peer.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, "{\"a\":1}");
  EXPECT_EQ(seen[0].Header("Content-Length"), "7");
  // No default Content-Type, Accept, Expect or Cookie is added; Accept-Encoding: gzip is the one
  // header the client adds besides the length.
  EXPECT_FALSE(seen[0].HasHeader("Content-Type"));
  EXPECT_FALSE(seen[0].HasHeader("Accept"));
  EXPECT_FALSE(seen[0].HasHeader("Expect"));
  EXPECT_FALSE(seen[0].HasHeader("Cookie"));
  EXPECT_EQ(seen[0].Header("Accept-Encoding"), "gzip");
}

TEST(HttpClient, SendsAHeaderWithAnEmptyValue) {
  test::RawPeer peer(kPort, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  auto reply = http::Send({.method = "POST", .url = Url("/p"), .headers = {{"NorvexKey", ""}}, .body = ""});
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(reply->body, "ok");
  auto seen = peer.Requests();
  ASSERT_EQ(seen.size(), 1u);
  // The raw request text shows the header kept with nothing after the colon and its name in
  // canonical form, as CanonicalHeaderKey gives it.
  EXPECT_NE(seen[0].find("\r\nNorvexkey:\r\n"), std::string::npos) << seen[0];
  EXPECT_NE(seen[0].find("\r\nContent-Length: 0\r\n"), std::string::npos) << seen[0];
}

// libcurl takes the body of a POST it is given none from standard input.
TEST(HttpClient, APostWithoutABodySendsAnEmptyOneAndLeavesStandardInputAlone) {
  // Standard input becomes a pipe with one line waiting, so any read of it by the client would
  // take that line.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const std::string waiting = "typed ahead\n";
  ASSERT_EQ(write(pipe_fds[1], waiting.data(), waiting.size()), static_cast<ssize_t>(waiting.size()));
  // Closing the write end lets a later read see end of file instead of blocking.
  close(pipe_fds[1]);
  const int saved_stdin = dup(0);
  ASSERT_GE(saved_stdin, 0);
  ASSERT_EQ(dup2(pipe_fds[0], 0), 0);
  close(pipe_fds[0]);

  test::RawPeer peer(kPort, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  auto reply = http::Send({.method = "POST", .url = Url("/p")});
  char left[64];
  // Whatever is left is read and stdin restored before any ASSERT below can leave the test with
  // the pipe still on descriptor 0.
  const ssize_t unread = read(0, left, sizeof left);
  dup2(saved_stdin, 0);
  close(saved_stdin);

  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(reply->body, "ok");
  auto seen = peer.Requests();
  ASSERT_EQ(seen.size(), 1u);
  // The request line, a zero length and an empty body after the blank line: no chunked framing
  // replaces the missing body.
  EXPECT_TRUE(seen[0].starts_with("POST /p HTTP/1.1\r\n")) << seen[0];
  EXPECT_NE(seen[0].find("\r\nContent-Length: 0\r\n"), std::string::npos) << seen[0];
  EXPECT_TRUE(seen[0].ends_with("\r\n\r\n")) << seen[0];
  EXPECT_EQ(seen[0].find("Transfer-Encoding"), std::string::npos) << seen[0];
  EXPECT_EQ(seen[0].find("Content-Type"), std::string::npos) << seen[0];
  // The whole waiting line must still be there; a failed read gives -1, clamped to an empty
  // string.
  EXPECT_EQ(std::string(left, static_cast<std::size_t>(std::max<ssize_t>(unread, 0))), waiting);
}

TEST(HttpClient, RefusesLineBreaksAndNulInHeadersBeforeSending) {
  struct Case {
    std::string name;
    std::string value;
    std::string cause;
  };
  const std::string bad_value = "invalid header field value for \"Authorization\"";
  // The explicit lengths 24 and 5 keep the embedded NUL, which a C string would end at. The cause
  // names the header in canonical form even when given lower-case.
  for (const Case& c : std::vector<Case>{
           {"authorization", "Bearer t\r\nX-Injected: yes", bad_value},
           {"Authorization", "Bearer t\nX-Injected: yes", bad_value},
           {"Authorization", "Bearer t\r", bad_value},
           {"Authorization", std::string("Bearer t\0X-Injected: yes", 24), bad_value},
           {"X-A\r\nX-Injected", "yes", "invalid header field name"},
           {std::string("X-A\0B", 5), "yes", "invalid header field name"},
       }) {
    test::RawPeer peer(kPort, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    auto reply = http::Send({.method = "POST", .url = Url("/p"), .headers = {{c.name, c.value}}, .body = "{}"});
    ASSERT_FALSE(reply) << c.value;
    EXPECT_EQ(reply.error().text, "Post \"" + Url("/p") + "\": " + c.cause);
    // The peer is listening each round, so an empty record shows nothing was sent; front() is
    // reached only when the list is not empty, since gtest builds the message only on failure.
    EXPECT_TRUE(peer.Requests().empty()) << peer.Requests().front();
  }
}

TEST(HttpClient, BodyIsReadOnlyAsThePolicySays) {
  Peer peer(kPort);
  peer.On("GET", "/e", Reply::Json("{\"err\":1}", 500));
  auto if_ok = http::Send({.url = Url("/e")});
  ASSERT_TRUE(if_ok);
  EXPECT_EQ(if_ok->head.status, 500);
  // The default policy leaves a 500 reply's body unread and empty without counting that as a read
  // failure; kAlways reads it.
  EXPECT_EQ(if_ok->body, "");
  EXPECT_FALSE(if_ok->body_error);
  auto always = http::Send({.url = Url("/e"), .body_policy = http::BodyPolicy::kAlways});
  ASSERT_TRUE(always);
  EXPECT_EQ(always->body, "{\"err\":1}");
}

TEST(HttpClient, GzipIsUndoneAndItsLengthCountsAsUnknown) {
  Peer peer(kPort);
  Reply gz = Reply::File(test::Gzip(std::string(5000, 'z')));
  gz.headers = {{"Content-Encoding", "gzip"}};
  peer.On("GET", "/gz", gz);
  Reply plain = Reply::File("12345");
  peer.On("GET", "/plain", plain);

  auto reply = http::Send({.url = Url("/gz")});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, std::string(5000, 'z'));
  // The stated Content-Length measures the gzip bytes, not the 5000 decoded ones, so it is
  // dropped; an uncoded reply keeps its stated 5.
  EXPECT_FALSE(reply->head.content_length);
  auto stated = http::Send({.url = Url("/plain")});
  ASSERT_TRUE(stated);
  EXPECT_EQ(stated->head.content_length, 5);
}

TEST(HttpClient, InterimRepliesArePassedOver) {
  test::RawPeer peer(kPort, "HTTP/1.1 100 Continue\r\nContent-Length: 99\r\n\r\n"
                            "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nfinal");
  auto reply = http::Send({.method = "POST", .url = Url("/i"), .body = "{}"});
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(reply->head.status, 200);
  EXPECT_EQ(reply->body, "final");
  // The 100 head is skipped along with its length of 99; the final reply has no length and ends at
  // the close.
  EXPECT_FALSE(reply->head.content_length);  // the interim head's is not the reply's
}

// A parser that reads ahead relies on the padding, however the body came.
TEST(HttpClient, TheBodyKeepsItsPaddingWhateverTheReplyStates) {
  const std::string body(70000, 'p');
  // The same 70000-byte body is served with a length, chunked with none, and gzipped; each result
  // must keep at least 64 spare bytes of capacity.
  Reply stated = Reply::File(body);  // the peer would compress a text
  Reply unstated = stated;
  unstated.chunked = true;
  Reply gzipped = stated;
  gzipped.body = test::Gzip(body);
  gzipped.headers = {{"Content-Encoding", "gzip"}};
  Peer peer(kPort);
  peer.On("GET", "/stated", stated);
  peer.On("GET", "/unstated", unstated);
  peer.On("GET", "/gzipped", gzipped);
  for (const char* path : {"/stated", "/unstated", "/gzipped"}) {
    auto reply = http::Send({.url = Url(path), .body_padding = 64});
    ASSERT_TRUE(reply) << path;
    EXPECT_EQ(reply->body, body) << path;
    EXPECT_GE(reply->body.capacity() - reply->body.size(), 64u) << path;
  }
}

TEST(HttpClient, ACutBodyIsAReadFailureNotATransportError) {
  Peer peer(kPort);
  Reply cut;
  cut.body = std::string(100000, 'x');
  // The peer stops after 1000 of 100000 bytes; the head arrived, so Send succeeds with status 200
  // and the loss shows only as body_error.
  cut.cut_after = 1000;
  peer.On("GET", "/cut", cut);
  auto reply = http::Send({.url = Url("/cut")});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->head.status, 200);
  ASSERT_TRUE(reply->body_error);
  EXPECT_FALSE(reply->body_error->text.empty());
}

// Records what a streaming sink is told, and can refuse the head or a chunk.
struct RecordingSink : http::BodySink {
  // Begin adds "begin N", or "begin ?" when no length is known; Write adds an entry only for a
  // chunk above 32 KiB, so a normal stream leaves just the begin entry.
  std::vector<std::string> events;
  bool refuse_head = false;
  // Write fails once the running total passes this; SIZE_MAX never does.
  std::size_t refuse_after = SIZE_MAX;  // bytes
  std::size_t bytes = 0;

  Status Begin(const http::ReplyHead& head) override {
    events.push_back("begin " + (head.content_length ? std::to_string(*head.content_length) : std::string("?")));
    if (refuse_head) return Fail("no room");
    return {};
  }
  Status Write(std::string_view chunk) override {
    if (chunk.size() > 32 * 1024) events.push_back("oversized chunk");
    bytes += chunk.size();
    // The count is raised before the check, so bytes includes the refused chunk.
    if (bytes > refuse_after) return Fail("disk full");
    return {};
  }
};

// Builds a raw reply with the given Content-Encoding; stated adds a Content-Length equal to the
// coded size, otherwise the close ends the body.
std::string CodedReply(const std::string& coding, const std::string& coded, bool stated = true) {
  return "HTTP/1.1 200 OK\r\nContent-Encoding: " + coding + "\r\n" +
         (stated ? "Content-Length: " + std::to_string(coded.size()) + "\r\n" : "") + "Connection: close\r\n\r\n" +
         coded;
}

// Every coding the client undoes, named in any case: the body comes decoded,
// and its stated length, the coded one, counts as not given.
TEST(HttpClient, EveryCodingIsUndoneAndItsLengthCountsAsUnknown) {
  const std::string body = std::string(30000, 'a') + "0123456789" + std::string(30000, 'b');
  struct Case {
    std::string coding;
    std::string coded;
  };
  // Codings are listed in the order applied, so "gzip, br" is gzip inside brotli and is undone
  // from the last; names match in any case, X-Gzip counts as gzip, and deflate is read both
  // zlib-wrapped and raw.
  for (const Case& c : std::vector<Case>{
           {"gzip", test::Gzip(body)},
           {"GZIP", test::Gzip(body)},
           {"X-Gzip", test::Gzip(body)},
           {"deflate", test::Deflate(body)},
           {"DEFLATE", test::Deflate(body)},
           {"deflate", test::RawDeflate(body)},
           {"br", test::Brotli(body)},
           {"zstd", test::Zstd(body)},
           {"gzip, br", test::Brotli(test::Gzip(body))},
           {"identity, Gzip", test::Gzip(body)},
       }) {
    test::RawPeer peer(kPort, CodedReply(c.coding, c.coded));
    auto reply = http::Send({.url = Url("/c")});
    ASSERT_TRUE(reply) << c.coding << ": " << reply.error().text;
    EXPECT_FALSE(reply->body_error) << c.coding << ": " << reply->body_error->text;
    EXPECT_TRUE(reply->body == body) << c.coding;
    // The streamed pass must see "begin ?" and nothing else, so no chunk above 32 KiB, and the
    // sink must get every decoded byte.
    EXPECT_FALSE(reply->head.content_length) << c.coding << ": " << *reply->head.content_length;
    RecordingSink sink;
    auto streamed = http::Send({.url = Url("/c")}, &sink);
    ASSERT_TRUE(streamed) << c.coding;
    EXPECT_EQ(sink.events, std::vector<std::string>{"begin ?"}) << c.coding;
    EXPECT_EQ(sink.bytes, body.size()) << c.coding;
  }
}

// A compressed stream that stops before its end, whether or not the reply
// stated its length, is a body that failed to arrive.
TEST(HttpClient, ACompressedBodyThatStopsShortIsAReadFailure) {
  const std::string body = std::string(30000, 'a') + "0123456789" + std::string(30000, 'b');
  const std::string gz = test::Gzip(body), deflated = test::Deflate(body), br = test::Brotli(body);
  const std::string zstd = test::Zstd(body);
  struct Case {
    std::string coding;
    std::string cut;
    bool stated;
  };
  // The gzip trailer is its last 8 bytes, so the first case can leave the compressed data whole;
  // with a stated length the reply ends cleanly there and only the decoder can see the stream is
  // short. In the "gzip, br" case the brotli layer is whole and the gzip inside it is cut.
  for (const Case& c : std::vector<Case>{
           {"gzip", gz.substr(0, gz.size() - 8), true},
           {"gzip", gz.substr(0, gz.size() - 1), false},
           {"deflate", deflated.substr(0, deflated.size() / 2), true},
           {"deflate", deflated.substr(0, deflated.size() - 4), false},
           {"deflate", test::RawDeflate(body).substr(0, test::RawDeflate(body).size() / 2), true},
           {"br", br.substr(0, br.size() - 1), true},
           {"zstd", zstd.substr(0, zstd.size() - 1), false},
           {"gzip, br", test::Brotli(gz.substr(0, gz.size() - 8)), true},
       }) {
    test::RawPeer peer(kPort, CodedReply(c.coding, c.cut, c.stated));
    auto reply = http::Send({.url = Url("/c")});
    ASSERT_TRUE(reply) << c.coding << ": " << reply.error().text;
    EXPECT_EQ(reply->head.status, 200);
    // The head arrived, so the cut shows only as body_error, with a non-empty text.
    ASSERT_TRUE(reply->body_error) << c.coding << " " << c.cut.size();
    EXPECT_FALSE(reply->body_error->text.empty());
  }
}

TEST(HttpClient, SinkGetsTheHeadFirstThenTheBodyInChunks) {
  Peer peer(kPort);
  Reply big = Reply::File(std::string(200000, 'b'));
  peer.On("GET", "/big", big);
  Reply missing = Reply::Json("{}", 404);
  peer.On("GET", "/missing", missing);

  RecordingSink sink;
  auto reply = http::Send({.url = Url("/big")}, &sink);
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->body_error);
  EXPECT_EQ(sink.bytes, 200000u);
  // The sink hears the head, with its 200000-byte length, before any body, and the body goes only
  // to it, leaving reply->body empty.
  EXPECT_EQ(sink.events, std::vector<std::string>{"begin 200000"});
  EXPECT_TRUE(reply->body.empty());

  RecordingSink not_ok;
  auto refused = http::Send({.url = Url("/missing")}, &not_ok);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->head.status, 404);
  // The default policy skips the 404's body, so the sink is never called, not even Begin.
  EXPECT_TRUE(not_ok.events.empty());
  EXPECT_EQ(not_ok.bytes, 0u);
}

// A failing Status from Begin or Write ends the transfer and its text becomes body_error, while
// Send still succeeds since the head arrived.
TEST(HttpClient, ASinkRefusalBecomesTheBodyError) {
  Peer peer(kPort);
  Reply big = Reply::File(std::string(200000, 'b'));
  peer.On("GET", "/big", big);

  RecordingSink at_head;
  at_head.refuse_head = true;
  auto head_refused = http::Send({.url = Url("/big")}, &at_head);
  ASSERT_TRUE(head_refused);
  ASSERT_TRUE(head_refused->body_error);
  EXPECT_EQ(head_refused->body_error->text, "no room");
  EXPECT_EQ(at_head.bytes, 0u);

  RecordingSink midway;
  midway.refuse_after = 50000;
  auto chunk_refused = http::Send({.url = Url("/big")}, &midway);
  ASSERT_TRUE(chunk_refused);
  ASSERT_TRUE(chunk_refused->body_error);
  EXPECT_EQ(chunk_refused->body_error->text, "disk full");
  // Refusing past 50000 bytes stops the download short of the full 200000.
  EXPECT_LT(midway.bytes, 200000u);
}

TEST(HttpClient, RedirectChainStopsAtTenRequestsOrAtOneWithoutLocation) {
  Peer peer(kPort);
  // Each /rN redirects to /rN+1, so a request to /r0 that lands on /r9 has made ten requests.
  for (int i = 0; i < 12; ++i) {
    Reply r;
    r.status = 302;
    r.headers = {{"Location", "/r" + std::to_string(i + 1)}};
    peer.On("GET", "/r" + std::to_string(i), r);
  }
  // The later On for the same method and path takes the place of the earlier reply, as the second
  // half of the test also relies on.
  peer.On("GET", "/r9", Reply::Json("landed"));  // the 10th request
  auto ten = http::Send({.url = Url("/r0")});
  ASSERT_TRUE(ten) << ten.error().text;
  EXPECT_EQ(ten->body, "landed");

  Reply again;
  again.status = 302;
  again.headers = {{"Location", "/r10"}};
  peer.On("GET", "/r9", again);  // now the 10th reply redirects too
  auto eleven = http::Send({.url = Url("/r0")});
  ASSERT_FALSE(eleven);
  // An eleventh request would be needed, so Send fails, naming /r9, the last URL fetched.
  EXPECT_TRUE(eleven.error().text.starts_with("Get \"" + Url("/r9") + "\": ")) << eleven.error().text;

  Reply nowhere;
  nowhere.status = 302;
  peer.On("GET", "/nowhere", nowhere);
  const std::size_t asked = peer.Requests().size();
  auto one = http::Send({.url = Url("/nowhere"), .body_policy = http::BodyPolicy::kAlways});
  ASSERT_TRUE(one) << one.error().text;
  EXPECT_EQ(one->head.status, 302);
  // A 302 with no Location comes back as the reply itself after exactly one request.
  EXPECT_EQ(peer.Requests().size(), asked + 1);
}

TEST(HttpClient, RedirectKeepsOrDropsMethodAndBody) {
  Peer peer(kPort);
  for (int code : {301, 302, 303, 307, 308}) {
    Reply r;
    r.status = code;
    r.headers = {{"Location", "/to" + std::to_string(code)}};
    peer.On("POST", "/from" + std::to_string(code), r);
    peer.On("GET", "/to" + std::to_string(code), Reply::Json("got"));
    peer.On("POST", "/to" + std::to_string(code), Reply::Json("posted"));
  }
  // 301, 302 and 303 turn the POST into a GET with no body at the Location; 307 and 308 repeat the
  // POST with its body. The peer's last request is the one the redirect led to.
  for (int code : {301, 302, 303, 307, 308}) {
    auto reply = http::Send({.method = "POST", .url = Url("/from" + std::to_string(code)), .body = "{\"b\":1}"});
    ASSERT_TRUE(reply) << code;
    auto landed = peer.Requests().back();
    if (code >= 307) {
      EXPECT_EQ(landed.method, "POST") << code;
      EXPECT_EQ(landed.body, "{\"b\":1}") << code;
    } else {
      EXPECT_EQ(landed.method, "GET") << code;
      EXPECT_EQ(landed.body, "") << code;
    }
  }
}

TEST(HttpClient, BearerFollowsRedirectsOnlyToTheSameHost) {
  Peer peer(kPort);
  Reply same;
  same.status = 307;
  same.headers = {{"Location", "/landing"}};
  peer.On("POST", "/same", same);
  Reply other;
  other.status = 307;
  other.headers = {{"Location", Url("/landing").replace(7, 9, "localhost")}};
  peer.On("POST", "/other", other);
  peer.On("POST", "/landing", Reply::Json("{}"));

  ASSERT_TRUE(
      http::Send({.method = "POST", .url = Url("/same"), .headers = {{"Authorization", "Bearer t"}}, .body = ""}));
  // A redirect to a relative Location stays on the host, so Authorization is kept.
  EXPECT_EQ(peer.Requests().back().Header("Authorization"), "Bearer t");
  ASSERT_TRUE(
      http::Send({.method = "POST", .url = Url("/other"), .headers = {{"Authorization", "Bearer t"}}, .body = ""}));
  EXPECT_EQ(peer.Requests().back().path, "/landing");
  EXPECT_FALSE(peer.Requests().back().HasHeader("Authorization"));
}

// Between names that go through the proxies, where every request is seen
// with its headers.
TEST(HttpClient, BearerFollowsARedirectOnlyWhereSchemeHostAndPortAllow) {
  test::ProxiedNames names;
  ASSERT_TRUE(names.trusted);
  // on_plain and on_tls are port suffixes appended to a host name, as the cases below show.
  const std::string& on_plain = names.on_plain;
  const std::string& on_tls = names.on_tls;
  const std::string& plain = names.plain;
  const std::string& secure = names.secure;

  struct Case {
    std::string first;
    std::string next;
    bool kept;
  };
  // The bearer survives to the same host or a subdomain at the same scheme and port; a lookalike
  // name, a suffix trick, another or the default port, https to http, or a name under a numeric IP
  // all lose it.
  for (const Case& c : std::vector<Case>{
           {plain + "/a", plain + "/b", true},
           {plain + "/a", "http://api.example.test" + on_plain + "/b", true},
           {secure + "/a", "https://api.example.test" + on_tls + "/b", true},
           {plain + "/a", "http://evilexample.test" + on_plain + "/b", false},
           {plain + "/a", "http://example.test.evil" + on_plain + "/b", false},
           {plain + "/a", "http://example.test:" + std::to_string(test::kIdlePort) + "/b", false},
           {plain + "/a", "http://api.example.test/b", false},
           {secure + "/a", "http://example.test" + on_tls + "/b", false},
           {Url("/a"), "http://evil.127.0.0.1" + on_plain + "/b", false},
       }) {
    Reply redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", c.next}};
    // Whichever peer sees the first request answers it with the redirect.
    for (Peer* peer : names.peers()) {
      peer->On("GET", "/a", redirect);
      peer->On("GET", c.first, redirect);
      peer->On("GET", "/b", Reply::Json("landed"));
      peer->On("GET", c.next, Reply::Json("landed"));
    }
    // Whichever peer the first URL reaches answers with the redirect, the next one with "landed".
    auto reply = http::Send({.url = c.first, .headers = {{"Authorization", "Bearer t"}}});
    ASSERT_TRUE(reply) << c.first << " -> " << c.next << ": " << reply.error().text;
    EXPECT_EQ(reply->body, "landed") << c.next;

    std::vector<test::SeenRequest> seen = names.Seeing(c.next).Requests();
    ASSERT_FALSE(seen.empty()) << c.next;
    // A plain request through the proxy arrives with the absolute URL as its path; an https one
    // shows only /b.
    EXPECT_EQ(seen.back().path, c.next.starts_with("https:") ? "/b" : c.next);
    EXPECT_EQ(seen.back().HasHeader("Authorization"), c.kept) << c.first << " -> " << c.next;
  }
}

// localhost reaches the same peer, so all three requests are recorded there; once dropped for
// localhost, the bearer stays off the hop back to 127.0.0.1.
TEST(HttpClient, ABearerDroppedOnTheWayStaysDroppedBackOnTheFirstHost) {
  Peer peer(kPort);
  Reply away;
  away.status = 307;
  away.headers = {{"Location", Url("/back").replace(7, 9, "localhost")}};
  peer.On("POST", "/away", away);
  Reply back;
  back.status = 307;
  back.headers = {{"Location", Url("/landing")}};
  peer.On("POST", "/back", back);
  peer.On("POST", "/landing", Reply::Json("{}"));

  ASSERT_TRUE(
      http::Send({.method = "POST", .url = Url("/away"), .headers = {{"Authorization", "Bearer t"}}, .body = ""}));
  auto seen = peer.Requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].Header("Authorization"), "Bearer t");
  EXPECT_FALSE(seen[1].HasHeader("Authorization"));
  EXPECT_EQ(seen[2].path, "/landing");
  EXPECT_FALSE(seen[2].HasHeader("Authorization"));
}

TEST(HttpClient, LoopbackNeverGoesThroughAProxy) {
  Peer target(kPort);
  Peer proxy(kProxyPort);
  target.On("GET", "/direct", Reply::Json("direct"));
  proxy.On("GET", "http://far.invalid/x", Reply::Json("via proxy"));
  for (const char* name : {"HTTP_PROXY", "http_proxy"}) {
    test::ScopedEnv env(name, Url("", kProxyPort));
    auto direct = http::Send({.url = Url("/direct")});
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->body, "direct");
    auto local = http::Send({.url = "http://localhost:" + std::to_string(kPort) + "/direct"});
    ASSERT_TRUE(local);
    EXPECT_EQ(local->body, "direct");
    EXPECT_TRUE(proxy.Requests().empty()) << name;
  }
  test::ScopedEnv env("HTTP_PROXY", Url("", kProxyPort));
  // A name under .invalid does go through the proxy, which records exactly one request.
  auto far = http::Send({.url = "http://far.invalid/x"});
  ASSERT_TRUE(far) << far.error().text;
  EXPECT_EQ(proxy.Requests().size(), 1u);
}

TEST(HttpClient, RefusesASelfSignedCertificate) {
  test::TempDir dir;
  std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                    "subjectAltName=IP:127.0.0.1 -keyout " +
                    key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Peer tls(kPort, cert, key);
  tls.On("GET", "/secret", Reply::Json("should not be read"));
  auto reply = http::Send({.url = SecureUrl("/secret")});
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().text.starts_with("Get \"" + SecureUrl("/secret") + "\": ")) << reply.error().text;
  // The handshake fails before any request reaches the peer.
  EXPECT_TRUE(tls.Requests().empty());
}

// Over TLS a body that ends at the close needs the close alert; a reply
// with a length, or one that has no body, ends where it says.
TEST(HttpClient, OverTlsOnlyABodyEndedByTheCloseNeedsTheCloseAlert) {
  test::TestCa ca;
  // The test CA is accepted only by this process, so the issued certificate verifies and only the
  // body's framing is under test.
  ASSERT_TRUE(test::TrustOnlyInThisProcess(ca.cert_path()));
  const test::ServerCert cert = ca.Issue({});
  struct Case {
    std::string reply;
    long status;
    std::string body;
    bool cut;
  };
  // kTcpCloseOnly closes TCP with no TLS close alert: a body ended by the close then counts as
  // cut, "unexpected EOF", while a stated length, chunked framing, or a 204 or 304 that carries no
  // body ends without one.
  for (const Case& c : std::vector<Case>{
           {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"a\":1}", 200, "{\"a\":1}", true},
           {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n{\"a\":1}", 200, "{\"a\":1}", false},
           {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\n{\"a\":1}\r\n0\r\n\r\n", 200, "{\"a\":1}",
            false},
           {"HTTP/1.1 204 No Content\r\n\r\n", 204, "", false},
           // No body, whatever length it states: the caller reads it as the
           // empty body it is.
           {"HTTP/1.1 304 Not Modified\r\nContent-Length: 100\r\n\r\n", 304, "", false},
           {"HTTP/1.1 204 No Content\r\nContent-Length: 100\r\n\r\n", 204, "", false},
       }) {
    test::TlsRawPeer peer(kPort, cert.cert_path, cert.key_path, c.reply, test::TlsRawPeer::End::kTcpCloseOnly);
    auto reply = http::Send({.url = SecureUrl("/r"), .body_policy = http::BodyPolicy::kAlways});
    ASSERT_TRUE(reply) << c.reply << ": " << reply.error().text;
    EXPECT_EQ(reply->head.status, c.status) << c.reply;
    EXPECT_EQ(reply->body, c.body) << c.reply;
    EXPECT_EQ(reply->body_error.has_value(), c.cut) << c.reply;
    if (c.cut && reply->body_error) {
      EXPECT_EQ(reply->body_error->text, "unexpected EOF");
    }
  }
}

TEST(HttpClient, GivesUpOnAHandshakeAfterTenSeconds) {
  // A peer that takes the connection but never says a word of TLS.
  int listener = test::ListenOnLoopback(kPort);
  auto reply = http::Send({.url = SecureUrl("/silent")});
  // The listener accepts the TCP connection but never answers, so the handshake never starts and
  // only the client's own handshake timeout ends the request.
  close(listener);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().text, "Get \"" + SecureUrl("/silent") + "\": TLS handshake timeout");
}

TEST(HttpClient, NodeTimeOutCoversTheBody) {
  Peer peer(kPort);
  Reply slow;
  slow.body = std::string(40, 'x');
  slow.byte_delay = std::chrono::milliseconds(50);
  peer.On("POST", "/slow", slow);
  Reply late = Reply::Json("late");
  late.delay = std::chrono::milliseconds(1500);
  peer.On("POST", "/late", late);

  // 40 bytes, one every 50 ms, take about 2 s, past the 800 ms time-out, so the body is cut and
  // the cut shows as body_error.
  auto body_cut =
      http::Send({.method = "POST", .url = Url("/slow"), .body = "", .timeout = std::chrono::milliseconds(800)});
  ASSERT_TRUE(body_cut);
  EXPECT_TRUE(body_cut->body_error);
  auto no_head =
      http::Send({.method = "POST", .url = Url("/late"), .body = "", .timeout = std::chrono::milliseconds(800)});
  ASSERT_FALSE(no_head);
  // A head that comes 1500 ms late, past the 800 ms time-out, makes Send itself fail.
  EXPECT_TRUE(no_head.error().text.starts_with("Post \"" + Url("/late") + "\": "));
}

TEST(HttpClient, TheTimeOutCoversTheWholeRedirectChain) {
  Peer peer(kPort);
  Reply slow_redirect;
  slow_redirect.status = 307;
  slow_redirect.headers = {{"Location", "/second"}};
  slow_redirect.delay = std::chrono::milliseconds(500);
  peer.On("POST", "/first", slow_redirect);
  Reply second = Reply::Json("second");
  // 500 ms for the redirect plus 700 ms is 1200 ms, over the 1000 ms shared by the chain, so the
  // error names the second URL.
  second.delay = std::chrono::milliseconds(700);  // within the time-out, not within what is left of it
  peer.On("POST", "/second", second);

  auto reply =
      http::Send({.method = "POST", .url = Url("/first"), .body = "", .timeout = std::chrono::milliseconds(1000)});
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().text.starts_with("Post \"" + Url("/second") + "\": ")) << reply.error().text;
}

// Sends `slow` a byte at a time, each a sixth of the stall limit after the
// one before, so that the whole takes longer than the limit.
bool Drip(int fd, const std::string& slow, const std::atomic<bool>& stopping) {
  for (char c : slow) {
    // Each wait of a sixth of the limit is made of 20 ms sleeps so stopping ends it soon; an
    // 8-byte string takes eight sixths of the limit in all, though no gap reaches it.
    for (int i = 0; i < VELK_STALL_SECONDS * 1000 / 6 / 20 && !stopping; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!test::SendAll(fd, std::string(1, c))) return false;
  }
  return true;
}

// Takes longer than the stall limit over its first chunk, as a slow disk may.
struct SlowSink : http::BodySink {
  std::size_t bytes = 0;
  Status Write(std::string_view chunk) override {
    // Only the first Write sleeps, a second past the limit; if the stall clock ran meanwhile, the
    // request would fail.
    if (bytes == 0) std::this_thread::sleep_for(std::chrono::seconds(VELK_STALL_SECONDS) + std::chrono::seconds(1));
    bytes += chunk.size();
    return {};
  }
};

// A request with a stall limit fails once no byte has come for that long,
// and says how long; every byte counts, the ones of a line not yet whole too,
// and the time the body's sink takes is none of the peer's. A request
// without one waits. The rows run at once, each against a peer of its own,
// to keep the test short.
TEST(HttpClient, TheStallClockCountsEveryByteAndNoTimeOfTheSink) {
  const std::string ok_head = "HTTP/1.1 200 OK\r\n";
  const std::string body(30000, 's');
  struct Case {
    std::string name;
    int port;
    test::RawPeer::Respond respond;
    bool slow_sink;
    std::string failure;  // the transport error's cause; empty for a whole reply
    // Defaults to the built-in stall limit; nullopt asks for none.
    std::optional<std::chrono::seconds> limit = std::chrono::seconds(VELK_STALL_SECONDS);
  };
  const std::vector<Case> cases = {
      {"a status line a byte at a time", test::kPeerPort,
       [](int fd, const std::atomic<bool>& stopping) {
         // Every byte of "HTTP/1.1" comes within the limit of the one before, so the unfinished
         // status line must not count as silence.
         if (Drip(fd, "HTTP/1.1", stopping)) {
           test::SendAll(fd, " 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
         }
       },
       false, ""},
      {"a header line a byte at a time", test::kSecondPeerPort,
       [&](int fd, const std::atomic<bool>& stopping) {
         if (test::SendAll(fd, ok_head) && Drip(fd, "X-Slow: ", stopping)) {
           test::SendAll(fd, "1\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
         }
       },
       false, ""},
      {"a chunk-size line a byte at a time", test::kProxyPort,
       [&](int fd, const std::atomic<bool>& stopping) {
         if (test::SendAll(fd, ok_head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n") &&
             Drip(fd, "00000002", stopping)) {
           test::SendAll(fd, "\r\nok\r\n0\r\n\r\n");
         }
       },
       false, ""},
      {"a sink slower than the limit while the peer keeps sending", test::kTunnelPort,
       [&](int fd, const std::atomic<bool>& stopping) {
         if (!test::SendAll(fd, ok_head + "Content-Length: " + std::to_string(body.size()) +
                                    "\r\nConnection: close\r\n\r\n" + body.substr(0, 1000))) {
           return;
         }
         for (std::size_t at = 1000; at < body.size() && !stopping; at += 1000) {
           // The peer sends 1000 bytes every twentieth of the limit while the sink sleeps past the
           // limit over its first chunk.
           std::this_thread::sleep_for(std::chrono::milliseconds(VELK_STALL_SECONDS * 1000 / 20));
           if (!test::SendAll(fd, body.substr(at, 1000))) return;
         }
       },
       true, ""},
      {"a sink slower than the limit over a body that came whole", test::kModelPort,
       [&](int fd, const std::atomic<bool>& stopping) {
         // The whole body is sent at once and the peer then sends nothing, so the sink's sleep
         // must not be taken for the peer going quiet.
         if (test::SendAll(fd, ok_head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)) {
           test::HoldUntilGone(fd, stopping);
         }
       },
       true, ""},
      {"a status line cut short, then nothing", test::kAuthPort,
       [](int fd, const std::atomic<bool>& stopping) {
         // Six bytes and then silence: the error gives the limit in seconds.
         if (test::SendAll(fd, "HTTP/1")) test::HoldUntilGone(fd, stopping);
       },
       false, "no data received for " + std::to_string(VELK_STALL_SECONDS) + " seconds"},
      {"a request's own limit, shorter", test::kOtherModelPort,
       [](int fd, const std::atomic<bool>& stopping) {
         // The count is printed as given, hence "1 seconds".
         if (test::SendAll(fd, "HTTP/1")) test::HoldUntilGone(fd, stopping);
       },
       false, "no data received for 1 seconds", std::chrono::seconds(1)},
      {"no limit: quiet for longer than the others wait", test::kLocalPort,
       [](int fd, const std::atomic<bool>& stopping) {
         if (!test::SendAll(fd, "HTTP/1")) return;
         // Silent for a second longer than the default limit; with no limit the request still
         // completes.
         for (int i = 0; i < (VELK_STALL_SECONDS + 1) * 1000 / 20 && !stopping; ++i) {
           std::this_thread::sleep_for(std::chrono::milliseconds(20));
         }
         test::SendAll(fd, ".1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
       },
       false, "", std::nullopt},
  };
  std::vector<std::unique_ptr<test::RawPeer>> peers;
  // Sized before any thread starts, so the sink pointers handed to them never move.
  std::vector<SlowSink> sinks(cases.size());
  std::vector<std::future<Result<http::Reply>>> replies;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    peers.push_back(std::make_unique<test::RawPeer>(cases[i].port, cases[i].respond));
    // cases and sinks are captured by reference and i by value, so each thread uses its own row.
    replies.push_back(std::async(std::launch::async, [&, i] {
      return http::Send({.url = Url("/slow", cases[i].port), .stall_limit = cases[i].limit},
                        cases[i].slow_sink ? &sinks[i] : nullptr);
    }));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // get() waits for this row only; all rows run together, so the test takes about as long as the
    // slowest.
    auto reply = replies[i].get();
    if (!c.failure.empty()) {
      ASSERT_FALSE(reply) << c.name;
      EXPECT_EQ(reply.error().text, "Get \"" + Url("/slow", c.port) + "\": " + c.failure) << c.name;
      continue;
    }
    if (!reply) {
      ADD_FAILURE() << c.name << ": " << reply.error().text;
      continue;
    }
    EXPECT_FALSE(reply->body_error) << c.name << ": " << reply->body_error->text;
    if (c.slow_sink) {
      EXPECT_EQ(sinks[i].bytes, body.size()) << c.name;
    } else {
      EXPECT_EQ(reply->body, "ok") << c.name;
    }
  }
}

TEST(HttpHelpers, CanonicalKeysAndPercentEncoding) {
  // The first letter of each hyphen-separated word is raised and the rest lowered, so the
  // mixed-case key becomes Norvexkey.
  EXPECT_EQ(http::CanonicalHeaderKey("NorvexKey"), "Norvexkey");
  EXPECT_EQ(http::CanonicalHeaderKey("content-type"), "Content-Type");
  // Reserved and space bytes become %XX, é its two UTF-8 bytes C3 and A9; ~, ., _ and - stay as
  // they are.
  EXPECT_EQ(http::PercentEncode("a&b c/é~._-"), "a%26b%20c%2F%C3%A9~._-");
  EXPECT_EQ(http::PercentEncode(""), "");
  EXPECT_EQ(http::MethodWord("DELETE"), "Delete");
}

// Letters, digits and -._~ stay; every other byte, NUL and those of UTF-8
// included, becomes an upper-case %XX, past libcurl's own length bound too.
TEST(HttpHelpers, PercentEncodingOfEveryByte) {
  constexpr std::string_view kUnreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string every, expected;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    every += c;
    if (kUnreserved.find(c) != std::string_view::npos) {
      expected += c;
    } else {
      // b >> 4 and b & 0xF give the high and low hex digits: byte 0x2F becomes %2F.
      expected += {'%', kHex[b >> 4], kHex[b & 0xF]};
    }
  }
  EXPECT_EQ(http::PercentEncode(every), expected);
  // Longer than one piece of 1 MiB handed to libcurl.
  std::string long_text, long_expected;
  // (1 << 20) / 256 + 1 = 4097 copies of 256 bytes is 1048832 bytes, just over 1 MiB.
  for (int i = 0; i < (1 << 20) / 256 + 1; ++i) {
    long_text += every;
    long_expected += expected;
  }
  EXPECT_EQ(http::PercentEncode(long_text), long_expected);
}

}  // namespace
}  // namespace velk
