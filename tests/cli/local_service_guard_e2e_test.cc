// ctest-labels: threads
// Nothing the remote service answers can send velk to the local management
// service: a redirect there, however loopback is spelled, fails like a
// connection that could not be made, and the local service sees nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/download_answers.h"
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
const std::vector<std::string> kLoopbackSpellings = {"localhost", "127.1", "[::ffff:127.0.0.1]", "0.0.0.0"};

Reply RedirectTo(int status, const std::string& host) {
  Reply r;
  r.status = status;
  r.headers = {{"Location", "http://" + host + ":" + std::to_string(test::kLocalPort) + test::kAccountPath}};
  return r;
}

struct Peers {
  Peer local{test::kLocalPort};
  Peer auth{test::kAuthPort};
  Peer model{test::kModelPort};
  test::TempDir dir;

  Peers() {
    local.On("GET", test::kAccountPath, Reply::Envelope(200, test::StoredAccount()));
    local.On("POST", test::kAccountPath, Reply::Envelope(200));
    auth.On("POST", test::kLoginPath, Reply::Envelope(200, R"({"access_token":"tok-1"})"));
    model.On("GET", test::kModelListPath, Reply::Envelope(200, test::OneBuildCatalogue("YOLOv6l")));
    model.On("POST", test::kDownloadUrlPath, Reply::Envelope(200, test::FileUrlData()));
    std::filesystem::create_directory(dir.path() + "/out");
    std::ofstream(dir.path() + "/out/v6l.bin") << "earlier copy";
  }

  RunResult Get() { return test::RunVelk(kChoice, {.cwd = dir.path()}); }
};

TEST(LocalServiceGuard, ADownloadUrlRedirectNeverPostsToTheLocalService) {
  for (const auto& host : kLoopbackSpellings) {
    Peers peers;
    peers.model.On("POST", test::kDownloadUrlPath, RedirectTo(307, host));
    RunResult r = peers.Get();
    EXPECT_EQ(r.out, "Please check your network connection or configured domain name\n") << host;
    EXPECT_EQ(r.status, 1) << host;
    // The stored account was read for the token and never written.
    EXPECT_TRUE(peers.local.Requests("POST", test::kAccountPath).empty()) << host;
    EXPECT_EQ(peers.local.Requests("GET", test::kAccountPath).size(), 1u) << host;
  }
}

TEST(LocalServiceGuard, AFileRedirectNeverReadsTheLocalService) {
  for (const auto& host : kLoopbackSpellings) {
    Peers peers;
    peers.model.On("GET", test::kModelFilePath, RedirectTo(302, host));
    RunResult r = peers.Get();
    EXPECT_TRUE(r.out.ends_with("\nPlease check your network connection or configured domain name\n")) << r.out;
    EXPECT_EQ(r.out.find("Download complete!"), std::string::npos) << host;
    EXPECT_EQ(r.status, 1) << host;
    EXPECT_EQ(peers.local.Requests("GET", test::kAccountPath).size(), 1u) << host;
    EXPECT_EQ(test::ReadFile(peers.dir.path() + "/out/v6l.bin"), "earlier copy") << host;
  }
}

// Test builds run the remote service on loopback: its other ports stay in reach.
TEST(LocalServiceGuard, ARedirectToAnotherLoopbackPortIsFollowed) {
  Peers peers;
  Reply away;
  away.status = 302;
  away.headers = {{"Location", "http://localhost:" + std::to_string(test::kAuthPort) + test::kModelFilePath}};
  peers.model.On("GET", test::kModelFilePath, away);
  Reply file = Reply::File("the file");
  peers.auth.On("GET", test::kModelFilePath, file);
  RunResult r = peers.Get();
  EXPECT_TRUE(r.out.ends_with("\nDownload complete!\n")) << r.out;
  EXPECT_EQ(test::ReadFile(peers.dir.path() + "/out/v6l.bin"), "the file");
}

}  // namespace
}  // namespace velk
