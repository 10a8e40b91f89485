// ctest-labels: threads
// Nothing the remote service answers can send velk to the local management
// service: a redirect there, however the address is spelled and whether or
// not a proxy would carry it, fails like a connection that could not be made,
// and the local service, listening on every address, sees nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/download_answers.h"
#include "support/forward_proxy.h"
#include "support/hosts_file.h"
#include "support/paths.h"
#include "support/peer.h"
#include "support/run.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;
using test::RunResult;

const std::vector<std::string> kChoice = {"get",     "-m", "YOLOv6l", "-p", "fp16", "-c",
                                          "qcs8550", "-b", "qnn2.23", "-d", "out"};
// A name of this test's hosts file that leads to loopback.
const std::string kLocalName = "local-service.example.test";
// Every way a URL can lead to this machine: loopback in each of its forms,
// the unspecified addresses, which a connect takes for loopback, and a name.
const std::vector<std::string> kLocalSpellings = {"localhost",          "127.1",   "127.0.0.2", "[::1]", "[::]",
                                                  "[::ffff:127.0.0.1]", "0.0.0.0", kLocalName};

// Gives this test process, and the velk it starts, a hosts file that names
// kLocalName; before any peer starts a thread.
bool UseTestHosts() {
  static test::TempDir dir;
  const std::string path = dir.path() + "/hosts";
  std::ofstream(path) << "127.0.0.1 localhost\n::1 localhost ip6-localhost\n127.0.0.1 " << kLocalName << "\n";
  return test::HostsOnlyInThisProcess(path);
}

// How a redirect hop leaves velk: straight to its target, or through the
// plain proxy of the environment. (The client's own tests add the CONNECT
// tunnel of HTTPS_PROXY.)
enum class Route { kDirect, kHttpProxy };

std::string Name(Route route) { return route == Route::kDirect ? "direct" : "HTTP_PROXY"; }

std::string Url(const std::string& host, int port, const std::string& path) {
  return "http://" + host + ":" + std::to_string(port) + path;
}

Reply RedirectTo(int status, const std::string& url) {
  Reply r;
  r.status = status;
  r.headers = {{"Location", url}};
  return r;
}

struct Peers {
  // The stand-in local service on every address, IPv4 and IPv6, so that no
  // spelling misses it for want of a listener.
  Peer local{test::kLocalPort, "::"};
  Peer auth{test::kAuthPort};
  Peer model{test::kModelPort};
  test::ForwardProxy http_proxy{test::kProxyPort};
  test::TempDir dir;

  Peers() {
    local.On("GET", test::kAccountPath, Reply::Envelope(200, test::StoredAccount()));
    local.On("POST", test::kAccountPath, Reply::Envelope(200));
    local.On("DELETE", test::kAccountPath, Reply::Envelope(200));
    auth.On("POST", test::kLoginPath, Reply::Envelope(200, R"({"access_token":"tok-1"})"));
    model.On("GET", test::kModelListPath, Reply::Envelope(200, test::OneBuildCatalogue("YOLOv6l")));
    model.On("POST", test::kDownloadUrlPath, Reply::Envelope(200, test::FileUrlData()));
    std::filesystem::create_directory(dir.path() + "/out");
    std::ofstream(dir.path() + "/out/v6l.bin") << "earlier copy";
  }

  RunResult Get(Route route) {
    test::RunOptions options{.cwd = dir.path()};
    if (route == Route::kHttpProxy) options.env["HTTP_PROXY"] = http_proxy.url();
    return test::RunVelk(kChoice, options);
  }

  // The account was read once, for the token, and neither written nor
  // deleted; nothing else reached the local service's account.
  void ExpectAccountUntouched(const std::string& label) const {
    EXPECT_EQ(local.Requests("GET", test::kAccountPath).size(), 1u) << label;
    EXPECT_TRUE(local.Requests("POST", test::kAccountPath).empty()) << label;
    EXPECT_TRUE(local.Requests("DELETE", test::kAccountPath).empty()) << label;
  }

  // The refused hop was never handed to the proxy.
  void ExpectNothingProxied(const std::string& label) const { EXPECT_TRUE(http_proxy.RequestLines().empty()) << label; }
};

// The table of spellings, each without and with a proxy. A 307 would carry
// the request's body, which goes nowhere the token may not go; a 302 makes it
// a GET without one, which only the guard stops.
TEST(LocalServiceGuard, ADownloadUrlRedirectNeverReachesTheLocalService) {
  ASSERT_TRUE(UseTestHosts());
  for (Route route : {Route::kDirect, Route::kHttpProxy}) {
    for (const auto& host : kLocalSpellings) {
      for (int status : {302, 307}) {
        const std::string label = Name(route) + " " + host + " " + std::to_string(status);
        Peers peers;
        peers.model.On("POST", test::kDownloadUrlPath,
                       RedirectTo(status, Url(host, test::kLocalPort, test::kAccountPath)));
        RunResult r = peers.Get(route);
        EXPECT_EQ(r.out, "Please check your network connection or configured domain name\n") << label;
        EXPECT_EQ(r.status, 1) << label;
        peers.ExpectAccountUntouched(label);
        peers.ExpectNothingProxied(label);
        EXPECT_EQ(test::ReadFile(peers.dir.path() + "/out/v6l.bin"), "earlier copy") << label;
      }
    }
  }
}

// The file request goes the same way as the download-URL request's 302 (a
// GET without a body); a download's run takes a second, so only the route
// through the proxy is run here for every spelling.
TEST(LocalServiceGuard, AFileRedirectNeverReadsTheLocalService) {
  ASSERT_TRUE(UseTestHosts());
  for (const auto& host : kLocalSpellings) {
    Peers peers;
    peers.model.On("GET", test::kModelFilePath, RedirectTo(302, Url(host, test::kLocalPort, test::kAccountPath)));
    RunResult r = peers.Get(Route::kHttpProxy);
    EXPECT_TRUE(r.out.ends_with("\nPlease check your network connection or configured domain name\n")) << host << "\n"
                                                                                                       << r.out;
    EXPECT_EQ(r.out.find("Download complete!"), std::string::npos) << host;
    EXPECT_EQ(r.status, 1) << host;
    peers.ExpectAccountUntouched(host);
    peers.ExpectNothingProxied(host);
    EXPECT_EQ(test::ReadFile(peers.dir.path() + "/out/v6l.bin"), "earlier copy") << host;
  }
}

// Test builds run the remote service on loopback: its other ports stay in
// reach, directly and through the plain proxy, which forwards what it is
// given to where the name leads.
TEST(LocalServiceGuard, ARedirectToAnotherPortOfThisMachineIsFollowed) {
  ASSERT_TRUE(UseTestHosts());
  struct Case {
    Route route;
    std::string host;
    bool proxied;  // localhost never is
  };
  for (const Case& c : std::vector<Case>{{Route::kDirect, kLocalName, false},
                                         {Route::kHttpProxy, "localhost", false},
                                         {Route::kHttpProxy, kLocalName, true},
                                         {Route::kHttpProxy, "0.0.0.0", true}}) {
    const std::string label = Name(c.route) + " " + c.host;
    Peers peers;
    const std::string away = Url(c.host, test::kAuthPort, test::kModelFilePath);
    peers.model.On("GET", test::kModelFilePath, RedirectTo(302, away));
    peers.auth.On("GET", test::kModelFilePath, Reply::File("the file"));
    RunResult r = peers.Get(c.route);
    EXPECT_TRUE(r.out.ends_with("\nDownload complete!\n")) << label << "\n" << r.out;
    EXPECT_EQ(test::ReadFile(peers.dir.path() + "/out/v6l.bin"), "the file") << label;
    EXPECT_EQ(peers.http_proxy.RequestLines(),
              c.proxied ? std::vector<std::string>{"GET " + away + " HTTP/1.1"} : std::vector<std::string>{})
        << label;
  }
}

}  // namespace
}  // namespace velk
