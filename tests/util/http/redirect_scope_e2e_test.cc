// ctest-labels: threads
// Where the client lets a redirect go: a request body only where the bearer
// token may go, and a redirect of a request to the remote service nowhere on
// the local management service, however the address is spelled and whichever
// proxy would carry it.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "service/remote_request.h"
#include "support/connect_proxy.h"
#include "support/forward_proxy.h"
#include "support/hosts_file.h"
#include "support/paths.h"
#include "support/peer.h"
#include "support/proxied_names.h"
#include "support/run.h"
#include "support/scoped_env.h"
#include "support/test_ca.h"
#include "util/http/client.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;

constexpr int kPort = test::kPeerPort;
constexpr int kTlsPort = test::kSecondPeerPort;

Reply RedirectTo(int status, const std::string& url) {
  Reply r;
  r.status = status;
  r.headers = {{"Location", url}};
  return r;
}

// The edges of the scope as the token's own table has them, between names
// that go through the proxies.
TEST(RedirectScope, ABodyFollowsARedirectOnlyWhereTheTokenWould) {
  test::ProxiedNames names;
  ASSERT_TRUE(names.trusted);
  const std::string& on_plain = names.on_plain;
  const std::string& on_tls = names.on_tls;
  const std::string& plain = names.plain;
  const std::string& secure = names.secure;

  struct Case {
    std::string first;
    std::string next;
    bool followed;
  };
  const std::string body = R"({"password":"9395ac2a1dc9f4a2e4d810a2fba5b883"})";
  for (const Case& c : std::vector<Case>{
           {plain + "/a", plain + "/b", true},
           {plain + "/a", "http://api.example.test" + on_plain + "/b", true},
           {secure + "/a", secure + "/b", true},
           {secure + "/a", "https://api.example.test" + on_tls + "/b", true},
           {plain + "/a", "http://evilexample.test" + on_plain + "/b", false},
           {plain + "/a", "http://example.test.evil" + on_plain + "/b", false},
           {plain + "/a", "http://example.test:" + std::to_string(test::kIdlePort) + "/b", false},
           {plain + "/a", "http://api.example.test/b", false},
           {secure + "/a", "http://example.test" + on_tls + "/b", false},
           {secure + "/a", "http://api.example.test" + on_tls + "/b", false},
           {test::LoopbackUrl(kPort) + "/a", "http://evil.127.0.0.1" + on_plain + "/b", false},
       }) {
    for (int status : {307, 308}) {
      const std::string label = std::to_string(status) + " " + c.first + " -> " + c.next;
      const Reply redirect = RedirectTo(status, c.next);
      // Whichever peer sees the first request answers it with the redirect.
      for (Peer* peer : names.peers()) {
        peer->On("POST", "/a", redirect);
        peer->On("POST", c.first, redirect);
        peer->On("POST", "/b", Reply::Json("landed"));
        peer->On("POST", c.next, Reply::Json("landed"));
      }
      auto landings = [&] {
        std::size_t n = 0;
        for (Peer* peer : names.peers()) {
          for (const auto& seen : peer->Requests()) n += seen.path == "/b" || seen.path == c.next;
        }
        return n;
      };
      const std::size_t landed_before = landings();
      auto reply =
          http::Send({.method = "POST", .url = c.first, .headers = {{"Authorization", "Bearer t"}}, .body = body});
      if (c.followed) {
        ASSERT_TRUE(reply) << label << ": " << reply.error().text;
        EXPECT_EQ(reply->body, "landed") << label;
        const auto seen = names.Seeing(c.next).Requests().back();
        EXPECT_EQ(seen.method, "POST") << label;
        EXPECT_EQ(seen.body, body) << label;
        EXPECT_EQ(seen.Header("Authorization"), "Bearer t") << label;
      } else {
        ASSERT_FALSE(reply) << label;
        EXPECT_TRUE(reply.error().text.starts_with("Post \"" + c.next + "\": redirect refused: "))
            << reply.error().text;
        EXPECT_EQ(landings(), landed_before) << label;
      }
    }
  }
}

const std::string kLocalName = "local-service.example.test";

// Each spelling of this machine, redirected to on the local service's port,
// is refused by the client itself, directly and through either proxy; the
// local service listens on every address, and neither it nor a proxy sees
// the hop.
TEST(RedirectScope, NoSpellingOfThisMachineLeadsARemoteRequestToTheLocalService) {
  test::TempDir dir;
  std::ofstream(dir.path() + "/hosts") << "127.0.0.1 localhost\n::1 localhost\n127.0.0.1 " << kLocalName << "\n";
  ASSERT_TRUE(test::HostsOnlyInThisProcess(dir.path() + "/hosts"));
  Peer remote(kPort);
  Peer local(test::kLocalPort, "::");
  test::ForwardProxy plain_proxy(test::kProxyPort);
  test::ConnectProxy tunnel(test::kTunnelPort);
  local.On("GET", test::kAccountPath, Reply::Json("the stored account"));

  for (const char* proxy : {"", "HTTP_PROXY", "HTTPS_PROXY"}) {
    std::optional<test::ScopedEnv> http_proxy, https_proxy;
    if (std::string(proxy) == "HTTP_PROXY") http_proxy.emplace("HTTP_PROXY", plain_proxy.url());
    if (std::string(proxy) == "HTTPS_PROXY") https_proxy.emplace("HTTPS_PROXY", tunnel.url());
    const std::string scheme = std::string(proxy) == "HTTPS_PROXY" ? "https://" : "http://";
    for (const std::string host : {"localhost", "127.1", "127.0.0.2", "[::1]", "[::]", "[::ffff:127.0.0.1]",
                                   "[::ffff:0.0.0.0]", "0.0.0.0", "0", kLocalName.c_str()}) {
      const std::string label = std::string(proxy) + " " + host;
      const std::string target = scheme + host + ":" + std::to_string(test::kLocalPort) + test::kAccountPath;
      remote.On("GET", "/to-local", RedirectTo(302, target));
      auto reply = http::Send(ToRemoteService({.url = test::LoopbackUrl(kPort) + "/to-local"}));
      ASSERT_FALSE(reply) << label;
      EXPECT_TRUE(reply.error().text.ends_with(": redirect to the local management service refused"))
          << reply.error().text;
    }
  }
  EXPECT_TRUE(local.Requests().empty());
  EXPECT_TRUE(plain_proxy.RequestLines().empty());
  EXPECT_TRUE(tunnel.Connects().empty());

  // The same hop without the remote service's policies, or with a guard on
  // another port, is a plain redirect: the guard is what stopped the others.
  test::ScopedEnv http_proxy("HTTP_PROXY", plain_proxy.url());
  remote.On("GET", "/to-local",
            RedirectTo(302, "http://" + kLocalName + ":" + std::to_string(test::kLocalPort) + test::kAccountPath));
  const http::LoopbackGuard next_port{.port = test::kLocalPort + 1, .refusal = "refused"};
  std::size_t seen = 0;
  for (const std::optional<http::LoopbackGuard>& guard :
       {std::optional<http::LoopbackGuard>(), std::optional(next_port)}) {
    auto reply = http::Send({.url = test::LoopbackUrl(kPort) + "/to-local", .redirect_guard = guard});
    ASSERT_TRUE(reply) << reply.error().text;
    EXPECT_EQ(reply->body, "the stored account");
    EXPECT_EQ(local.Requests().size(), ++seen);
  }
}

}  // namespace
}  // namespace velk
