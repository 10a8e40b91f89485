// ctest-labels: threads
// A request body goes along a redirect only where the bearer token would: the
// sign-in's password digest and the download-URL request never leave https
// for http, nor the host and port they were sent to; the request fails as a
// network failure, and the plain peer sees nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/download_answers.h"
#include "support/paths.h"
#include "support/peer.h"
#include "support/run.h"
#include "support/test_ca.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;
using test::RunResult;

constexpr const char* kNetworkError = "Please check your network connection or configured domain name\n";
// Both remote endpoints of the pair the local service reports.
const std::string kSecure = "https://127.0.0.1:" + std::to_string(test::kOtherModelPort);
// The digest of word579 and the model endpoint in use.
const std::string kLoginBody =
    R"({"account":"user123","password":"9395ac2a1dc9f4a2e4d810a2fba5b883","server_address":")" + kSecure + "\"}";
const std::vector<std::string> kChoice = {"get",     "-m", "YOLOv6l", "-p", "fp16", "-c",
                                          "qcs8550", "-b", "qnn2.23", "-d", "out"};

// One throwaway CA for the whole file; the TLS peer's certificate names
// 127.0.0.1 and localhost.
struct Trust {
  test::TestCa ca;
  test::ServerCert cert = ca.Issue({"localhost"});
};
const Trust& TheTrust() {
  static const Trust trust;
  return trust;
}

// Both remote endpoints on one TLS peer that the local service names; the
// built-in authentication endpoint, plain http, stands for where a hostile
// redirect would lead.
struct Peers {
  const test::ServerCert& cert = TheTrust().cert;
  Peer local{test::kLocalPort};
  Peer remote{test::kOtherModelPort, cert.cert_path, cert.key_path};
  Peer plain{test::kAuthPort};
  Peer files{test::kModelPort};
  test::TempDir dir;

  Peers() {
    local.On("GET", test::kEndpointPath,
             Reply::Envelope(200, R"({"auth_endpoint":")" + kSecure + R"(","model_endpoint":")" + kSecure + "\"}"));
    local.On("GET", test::kAccountPath, Reply::Envelope(200, test::StoredAccount()));
    local.On("POST", test::kAccountPath, Reply::Json(""));
    local.On("DELETE", test::kAccountPath, Reply::Json(""));
    const Reply granted = Reply::Envelope(200, R"({"access_token":"tok-1"})");
    remote.On("POST", test::kLoginPath, granted);
    remote.On("POST", "/again", granted);
    remote.On("GET", test::kModelListPath, Reply::Envelope(200, test::OneBuildCatalogue("YOLOv6l")));
    remote.On("POST", test::kDownloadUrlPath, Reply::Envelope(200, test::FileUrlData()));
    plain.On("POST", test::kLoginPath, granted);
    plain.On("POST", test::kDownloadUrlPath, Reply::Envelope(200, test::FileUrlData()));
    files.On("GET", test::kModelFilePath, Reply::File("the file"));
    std::filesystem::create_directory(dir.path() + "/out");
  }

  RunResult Run(const std::vector<std::string>& args) {
    return test::RunVelk(
        args, {.cwd = dir.path(), .timeout = std::chrono::seconds(30), .trusted_ca = TheTrust().ca.cert_path()});
  }
};

Reply RedirectTo(int status, const std::string& url) {
  Reply r;
  r.status = status;
  r.headers = {{"Location", url}};
  return r;
}

const std::string kPlainLogin = test::LoopbackUrl(test::kAuthPort) + test::kLoginPath;

TEST(RedirectBody, TheSignInsDigestGoesOnlyWhereTheTokenWould) {
  struct Case {
    int status;
    std::string location;  // relative to the TLS peer when it starts with "/"
    bool followed;
  };
  const std::string other_host = "https://localhost:" + std::to_string(test::kOtherModelPort) + "/again";
  for (const Case& c : std::vector<Case>{
           {307, kPlainLogin, false},  // https to http
           {308, kPlainLogin, false},
           {307, other_host, false},  // another host, same port
           {308, other_host, false},
           {307, "/again", true},  // the same origin
           {308, "/again", true},
       }) {
    const std::string label = std::to_string(c.status) + " " + c.location;
    Peers peers;
    peers.remote.On("POST", test::kLoginPath, RedirectTo(c.status, c.location));
    RunResult r = peers.Run({"login", "-u", "user123", "-p", "word579"});
    EXPECT_TRUE(peers.plain.Requests().empty()) << label;
    const auto logins = peers.remote.Requests();
    if (c.followed) {
      EXPECT_EQ(r.out, "Login successfully.\n") << label;
      EXPECT_EQ(r.status, 0) << label;
      ASSERT_EQ(logins.size(), 2u) << label;
      EXPECT_EQ(logins[1].path, "/again") << label;
      EXPECT_EQ(logins[1].body, kLoginBody) << label;
      EXPECT_EQ(peers.local.Requests("POST", test::kAccountPath).size(), 1u) << label;
    } else {
      EXPECT_EQ(r.out, kNetworkError) << label;
      EXPECT_EQ(r.status, 1) << label;
      EXPECT_EQ(logins.size(), 1u) << label;
      EXPECT_TRUE(peers.local.Requests("POST", test::kAccountPath).empty()) << label;
    }
    ASSERT_FALSE(logins.empty()) << label;
    EXPECT_EQ(logins[0].body, kLoginBody) << label;
  }
}

// 301, 302 and 303 drop the body anyway: the repeated request is a GET
// without one, which may go anywhere a redirect may.
TEST(RedirectBody, ARedirectThatDropsTheBodyIsFollowedToHttp) {
  Peers peers;
  peers.remote.On("POST", test::kLoginPath, RedirectTo(302, kPlainLogin));
  RunResult r = peers.Run({"login", "-u", "user123", "-p", "word579"});
  EXPECT_EQ(r.out, "Authentication server is not found\n");
  EXPECT_EQ(r.status, 1);
  const auto seen = peers.plain.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].body, "");
  EXPECT_TRUE(peers.local.Requests("POST", test::kAccountPath).empty());
}

TEST(RedirectBody, GetSendsNeitherTheDigestNorTheDownloadRequestToHttp) {
  struct Case {
    std::string redirected;  // the path on the TLS peer that answers 307
    std::string location;
    bool signs_in;  // the sign-in went through, so the account stays
  };
  for (const Case& c : std::vector<Case>{
           {test::kLoginPath, kPlainLogin, false},
           {test::kDownloadUrlPath, test::LoopbackUrl(test::kAuthPort) + test::kDownloadUrlPath, true},
       }) {
    Peers peers;
    peers.remote.On("POST", c.redirected, RedirectTo(307, c.location));
    RunResult r = peers.Run(kChoice);
    EXPECT_EQ(r.out, kNetworkError) << c.redirected;
    EXPECT_EQ(r.status, 1) << c.redirected;
    EXPECT_TRUE(peers.plain.Requests().empty()) << c.redirected;
    EXPECT_TRUE(peers.files.Requests().empty()) << c.redirected;
    EXPECT_TRUE(test::IsEmptyDirectory(peers.dir.path() + "/out")) << c.redirected;
    // A network failure says nothing against the stored account: it stays.
    EXPECT_TRUE(peers.local.Requests("DELETE", test::kAccountPath).empty()) << c.redirected;
    EXPECT_EQ(peers.remote.Requests("POST", test::kDownloadUrlPath).size(), c.signs_in ? 1u : 0u) << c.redirected;
  }
}

}  // namespace
}  // namespace velk
