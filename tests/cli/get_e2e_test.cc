// The whole road of `velk get` against the peers: presence checks, catalogue,
// build choice, token, download URL, download and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/peer.h"
#include "support/raw_peer.h"
#include "support/run.h"
#include "util/account_key.h"
#include "util/crypto.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;
using test::RunResult;
using test::SeenRequest;

constexpr const char* kCataloguePath = "/api/v1/model/front-end/list";
constexpr const char* kUrlPath = "/api/v1/performance-reference/download";
constexpr const char* kLoginPath = "/api/v1/user/login";
constexpr const char* kAccountPath = "/api/v1/trellane/account";
constexpr const char* kEndpointPath = "/api/v1/trellane/endpoint";
constexpr const char* kFilePath = "/files/yolo_trellane_v6l.bin";
const std::string kFileBody(70000, 'm');

std::string Build(const char* precision, const char* chip, const char* backend, int id, const char* device = "Board") {
  return std::string(R"({"backend_name":")") + backend + R"(","device_name":")" + device + R"(","precision_name":")" +
         precision + R"(","soc_name":")" + chip + R"(","performance_reference_id":)" + std::to_string(id) + "}";
}

std::string Catalogue(const std::vector<std::string>& builds, const char* name = "yolov6l") {
  std::string list;
  for (const auto& b : builds) list += (list.empty() ? "" : ",") + b;
  return std::string(R"({"models":[{"model_name":")") + name + R"(","performance_reference_info":[)" + list + "]}]}";
}

std::string StoredAccount() {
  std::string key = *AccountKey();
  return "{\"account\":\"" + *AesEncryptCBC("user123", key) + "\",\"password\":\"" + *AesEncryptCBC("word579", key) +
         "\",\"server_address\":\"\"}";
}

// The local management service, the authentication and the model endpoint
// of the test build, answering a successful download unless told otherwise.
struct Peers {
  Peer local{test::kLocalPort};
  Peer auth{test::kAuthPort};
  Peer model{test::kModelPort};

  Peers() {
    local.On("GET", kAccountPath, Reply::Envelope(200, StoredAccount()));
    local.On("DELETE", kAccountPath, Reply::Envelope(200));
    local.On("POST", "/api/v1/trellane/rename", Reply::Envelope(200));
    auth.On("POST", kLoginPath, Reply::Envelope(200, R"({"access_token":"tok-1"})"));
    model.On("GET", kCataloguePath, Reply::Envelope(200, Catalogue({Build("FP16", "Qualcomm QCS8550", "QNN2.23", 42)})));
    model.On("POST", kUrlPath, Reply::Envelope(200, std::string("\"") + kFilePath + "\""));
    Reply file;
    file.body = kFileBody;
    file.content_type = "application/octet-stream";
    model.On("GET", kFilePath, file);
  }
};

RunResult Get(std::vector<std::string> args, const std::string& cwd) {
  std::vector<std::string> words{"get"};
  words.insert(words.end(), args.begin(), args.end());
  return test::RunVelk(words, {.cwd = cwd});
}

const std::vector<std::string> kChoice = {"-m", "YOLOv6l", "-p", "fp16", "-c", "qcs8550", "-b", "qnn2.23", "-d", "out"};

TEST(GetCommand, PresenceChecksInTheirOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  for (const Case& c : std::vector<Case>{
           {{}, "Error: Model name is empty\n"},
           {{"-m", "x"}, "Error: Backend is empty\n"},
           {{"-m", "x", "-c", "c"}, "Error: Backend is empty\n"},
           {{"-m", "x", "-b", "b"}, "Error: Chipset is empty\n"},
           {{"-m", "x", "-b", "b", "-c", "c"}, "Error: Precision is empty\n"},
           {{"--model=", "-b", "b", "-c", "c", "-p", "p"}, "Error: Model name is empty\n"},
       }) {
    Peers peers;
    test::TempDir dir;
    RunResult r = Get(c.args, dir.path());
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(peers.local.Requests().empty());
    EXPECT_TRUE(peers.model.Requests().empty());
  }
}

TEST(GetCommand, DownloadsTheChosenBuildWithTheRequestsInOrder) {
  Peers peers;
  test::TempDir dir;
  RunResult r = Get(kChoice, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with("Downloading model from http://127.0.0.1:50522 to directory: out\n\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nDownload complete!\n")) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test::ReadFile(dir.path() + "/out/v6l.bin"), kFileBody);

  // Nothing is listening for the endpoint pair, so four asks fall back.
  std::vector<std::string> order;
  for (const auto& seen : peers.local.Requests()) order.push_back(seen.method + " " + seen.path);
  EXPECT_EQ(order, (std::vector<std::string>{"GET " + std::string(kEndpointPath), "GET " + std::string(kEndpointPath),
                                             "GET " + std::string(kAccountPath), "GET " + std::string(kEndpointPath),
                                             "GET " + std::string(kEndpointPath)}));
  auto catalogue = peers.model.Requests("GET", kCataloguePath);
  ASSERT_EQ(catalogue.size(), 1u);
  EXPECT_EQ(catalogue[0].query, "index=1&limit=10000&model_name=YOLOv6l");
  auto url_requests = peers.model.Requests("POST", kUrlPath);
  ASSERT_EQ(url_requests.size(), 1u);
  EXPECT_EQ(url_requests[0].body, R"({"id":42,"download_type":"code"})");
  EXPECT_EQ(url_requests[0].Header("Authorization"), "Bearer tok-1");
  EXPECT_FALSE(url_requests[0].HasHeader("Content-Type"));
  auto file = peers.model.Requests("GET", kFilePath);
  ASSERT_EQ(file.size(), 1u);
  EXPECT_FALSE(file[0].HasHeader("Authorization"));
  EXPECT_TRUE(peers.local.Requests("POST", "/api/v1/trellane/rename").empty());
}

TEST(GetCommand, ChipsetMatchesTheWholeNameOrItsEnd) {
  struct Case {
    const char* chipset;
    bool found;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"qcs8550", true},
           {"QCS8550", true},
           {"8550", true},
           {"Qualcomm QCS8550", true},
           {"Qualcomm", false},
           {"qcs8550 ", false},
       }) {
    Peers peers;
    test::TempDir dir;
    RunResult r = Get({"-m", "yolov6l", "-p", "FP16", "-c", c.chipset, "-b", "QNN2.23", "-d", "out"}, dir.path());
    if (c.found) {
      EXPECT_EQ(r.status, 0) << c.chipset << r.out;
      EXPECT_EQ(peers.model.Requests("POST", kUrlPath).size(), 1u) << c.chipset;
    } else {
      EXPECT_EQ(r.out, "Model not found\n") << c.chipset;
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(peers.local.Requests("GET", kAccountPath).empty()) << "no token is asked for";
    }
  }
}

TEST(GetCommand, TheFirstMatchingBuildWins) {
  Peers peers;
  peers.model.On("GET", kCataloguePath,
                 Reply::Envelope(200, Catalogue({Build("INT8", "Qualcomm QCS8550", "QNN2.23", 7),
                                                 Build("FP16", "Qualcomm QCS8550", "QNN2.23", 8, "Board A"),
                                                 Build("FP16", "Qualcomm QCS8550", "QNN2.23", 9, "Board B")})));
  test::TempDir dir;
  RunResult r = Get(kChoice, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  auto url_requests = peers.model.Requests("POST", kUrlPath);
  ASSERT_EQ(url_requests.size(), 1u);
  EXPECT_EQ(url_requests[0].body, R"({"id":8,"download_type":"code"})");
}

TEST(GetCommand, WithoutAnAccountNothingIsAskedForTheFile) {
  Peers peers;
  peers.local.On("GET", kAccountPath, Reply::Envelope(404, "", "no account"));
  test::TempDir dir;
  RunResult r = Get(kChoice, dir.path());
  EXPECT_EQ(r.out, "Invalid account, please login\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(peers.model.Requests("POST", kUrlPath).empty());
  EXPECT_TRUE(peers.auth.Requests().empty());
}

TEST(GetCommand, TheReportedModelEndpointServesAllButTheFile) {
  Peers peers;
  Peer other(50523);
  peers.local.On("GET", kEndpointPath,
                 Reply::Envelope(200, R"({"auth_endpoint":"http://127.0.0.1:50521","model_endpoint":"http://127.0.0.1:50523"})"));
  other.On("GET", kCataloguePath, Reply::Envelope(200, Catalogue({Build("FP16", "Qualcomm QCS8550", "QNN2.23", 42)})));
  other.On("POST", kUrlPath, Reply::Envelope(200, std::string("\"") + kFilePath + "\""));
  test::TempDir dir;
  RunResult r = Get(kChoice, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with("Downloading model from http://127.0.0.1:50523 to directory: out\n\n")) << r.out;
  EXPECT_EQ(other.Requests("GET", kCataloguePath).size(), 1u);
  EXPECT_EQ(other.Requests("POST", kUrlPath).size(), 1u);
  EXPECT_TRUE(peers.model.Requests("GET", kCataloguePath).empty());
  EXPECT_EQ(peers.model.Requests("GET", kFilePath).size(), 1u);
  auto login = peers.auth.Requests("POST", kLoginPath);
  ASSERT_EQ(login.size(), 1u);
  EXPECT_NE(login[0].body.find(R"("server_address":"http://127.0.0.1:50523")"), std::string::npos) << login[0].body;
}

TEST(GetCommand, DownloadUrlRepliesAreJudgedByTheirEnvelope) {
  struct Case {
    Reply reply;
    std::string out;  // empty: the download goes ahead
  };
  Reply code200_status500 = Reply::Envelope(200, std::string("\"") + kFilePath + "\"");
  code200_status500.status = 500;
  Reply html = Reply::Json("<html><body>Bad Gateway</body></html>", 502);
  html.content_type = "text/html";
  for (const Case& c : std::vector<Case>{
           {code200_status500, ""},
           {Reply::Envelope(200), "Models are not available yet, coming soon\n"},
           {Reply::Envelope(200, "null"), "Models are not available yet, coming soon\n"},
           {Reply::Envelope(200, "\"\""), "Models are not available yet, coming soon\n"},
           {Reply::Envelope(200, "17"), "Models are not available yet, coming soon\n"},
           {Reply::Envelope(200, R"({"path":"/x"})"), "Models are not available yet, coming soon\n"},
           {Reply::Json(R"({"code":403,"message":"{\"zh\":\"无权\",\"en\":\"No permission\"}"})"), "No permission\n"},
           {Reply::Json(R"({"code":403,"message":"plain refusal"})"), "plain refusal\n"},
           {Reply::Json(R"({"code":403})"), "\n"},
       }) {
    Peers peers;
    peers.model.On("POST", kUrlPath, c.reply);
    test::TempDir dir;
    RunResult r = Get(kChoice, dir.path());
    if (c.out.empty()) {
      EXPECT_EQ(r.status, 0) << c.reply.body << r.out;
      EXPECT_TRUE(r.out.ends_with("Download complete!\n")) << r.out;
    } else {
      EXPECT_EQ(r.out, c.out) << c.reply.body;
      EXPECT_EQ(r.status, 1) << c.reply.body;
    }
  }
  Peers peers;
  peers.model.On("POST", kUrlPath, html);
  test::TempDir dir;
  RunResult r = Get(kChoice, dir.path());
  EXPECT_TRUE(r.out.starts_with("invalid JSON")) << r.out;
  EXPECT_EQ(r.status, 1);
}

TEST(GetCommand, AFailedDownloadExitsOneWithTheTaskMessageOnly) {
  Peers peers;
  peers.model.On("GET", kFilePath, Reply::Json("gone", 404));
  test::TempDir dir;
  RunResult r = Get(kChoice, dir.path());
  EXPECT_EQ(r.out, "Downloading model from http://127.0.0.1:50522 to directory: out\n\nTrellane server is not found\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(test::FileExists(dir.path() + "/out/v6l.bin"));
}

TEST(GetCommand, ARefusedSignInForgetsTheAccount) {
  Peers peers;
  peers.auth.On("POST", kLoginPath, Reply::Json(R"({"code":401,"message":"{\"en\":\"Password changed\"}"})"));
  test::TempDir dir;
  RunResult r = Get(kChoice, dir.path());
  EXPECT_EQ(r.out, "Password changed\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(peers.local.Requests("DELETE", kAccountPath).size(), 1u);
  EXPECT_TRUE(peers.model.Requests("POST", kUrlPath).empty());
}

// The token comes from the sign-in reply; a line break in it must not turn
// into header lines of the authentication service's choosing.
TEST(GetCommand, ATokenCannotAddHeaderLines) {
  const std::string catalogue =
      R"({"code":200,"data":)" + Catalogue({Build("FP16", "Qualcomm QCS8550", "QNN2.23", 42)}) + "}";
  for (const char* token : {R"(tok\r\nX-Injected: yes)", R"(tok\nX-Injected: yes)", R"(tok\rX-Injected: yes)",
                            R"(tok\u0000X-Injected: yes)", R"(\r\nX-Injected: yes\r\n)"}) {
    Peer local{test::kLocalPort};
    Peer auth{test::kAuthPort};
    local.On("GET", kAccountPath, Reply::Envelope(200, StoredAccount()));
    local.On("DELETE", kAccountPath, Reply::Envelope(200));
    auth.On("POST", kLoginPath, Reply::Envelope(200, std::string(R"({"access_token":")") + token + "\"}"));
    // Every request to the model endpoint gets the catalogue; only the raw
    // bytes show what a header value did to the request.
    test::RawPeer model(test::kModelPort, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                              std::to_string(catalogue.size()) + "\r\nConnection: close\r\n\r\n" +
                                              catalogue);
    test::TempDir dir;
    RunResult r = Get(kChoice, dir.path());
    EXPECT_EQ(r.out, "Please check your network connection or configured domain name\n") << token;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1) << token;

    const auto raw = model.Requests();
    ASSERT_EQ(raw.size(), 1u) << token << "\n" << (raw.size() > 1 ? raw[1] : "");
    EXPECT_TRUE(raw[0].starts_with("GET /api/v1/model/front-end/list?")) << raw[0];
    EXPECT_EQ(raw[0].find("X-Injected"), std::string::npos) << raw[0];
    for (const Peer* peer : {&local, &auth}) {
      for (const SeenRequest& seen : peer->Requests()) EXPECT_FALSE(seen.HasHeader("X-Injected")) << seen.path;
    }
    EXPECT_TRUE(local.Requests("DELETE", kAccountPath).empty()) << "the account was fine";
  }
}

TEST(GetCommand, OddChoiceTextsNeverCrash) {
  for (const std::string& model : {std::string(" "), std::string(5000, 'y'), std::string("Ünïcødé模型"), std::string("a\xff")}) {
    Peers peers;
    test::TempDir dir;
    RunResult r = Get({"-m", model, "-p", "x", "-c", "x", "-b", "x"}, dir.path());
    EXPECT_EQ(r.out, "Model not found\n");
    EXPECT_EQ(r.status, 1);
  }
}

}  // namespace
}  // namespace velk
