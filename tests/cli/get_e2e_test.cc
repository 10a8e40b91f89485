// ctest-labels: threads
// The whole road of `velk get` against the peers: presence checks, catalogue,
// build choice, token, download URL, download and exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/download_answers.h"
#include "support/emulator.h"
#include "support/paths.h"
#include "support/peer.h"
#include "support/pty.h"
#include "support/raw_peer.h"
#include "support/run.h"
#include "support/test_ca.h"
#include "support/tls_raw_peer.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;
using test::RunResult;
using test::SeenRequest;

using test::kAccountPath;
using test::kDownloadUrlPath;
using test::kEndpointPath;
using test::kLoginPath;
using test::kModelListPath;
using test::kRenamePath;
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

// The local management service, the authentication and the model endpoint
// of the test build, answering a successful download unless told otherwise.
struct Peers {
  Peer local{test::kLocalPort};
  Peer auth{test::kAuthPort};
  Peer model{test::kModelPort};

  Peers() {
    local.On("GET", kAccountPath, Reply::Envelope(200, test::StoredAccount()));
    local.On("DELETE", kAccountPath, Reply::Envelope(200));
    local.On("POST", kRenamePath, Reply::Envelope(200));
    auth.On("POST", kLoginPath, Reply::Envelope(200, R"({"access_token":"tok-1"})"));
    model.On("GET", kModelListPath,
             Reply::Envelope(200, Catalogue({Build("FP16", "Qualcomm QCS8550", "QNN2.23", 42)})));
    model.On("POST", kDownloadUrlPath, Reply::Envelope(200, test::FileUrlData()));
    Reply file = Reply::File(kFileBody);
    model.On("GET", test::kModelFilePath, file);
  }
};

RunResult Get(std::vector<std::string> args, test::RunOptions options) {
  std::vector<std::string> words{"get"};
  words.insert(words.end(), args.begin(), args.end());
  return test::RunVelk(words, options);
}

RunResult Get(std::vector<std::string> args, const std::string& cwd) {
  return Get(std::move(args), test::RunOptions{.cwd = cwd});
}

const std::string kModelUrl = test::LoopbackUrl(test::kModelPort);
const std::vector<std::string> kChoice = {"-m", "YOLOv6l", "-p", "fp16", "-c", "qcs8550", "-b", "qnn2.23", "-d", "out"};
// The same build in the default layout: the cache, then the local service's move.
const std::vector<std::string> kChoiceCached = {"-m", "YOLOv6l", "-p", "fp16", "-c", "qcs8550", "-b", "qnn2.23"};

// The body one byte per millisecond, so that a run is still streaming while
// the test does something to it.
Reply SlowFile(std::string body) {
  Reply r = Reply::File(std::move(body));
  r.byte_delay = std::chrono::milliseconds(1);
  return r;
}

// The largest file in `dir`, in bytes (0 when there is none).
std::uintmax_t LargestFile(const std::string& dir) {
  std::uintmax_t largest = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.is_regular_file(ec)) largest = std::max(largest, entry.file_size(ec));
  }
  return largest;
}

// A local service whose rename really moves the file, into `model_dir` in
// place of the model directory, and notes the bytes it found at the source.
struct MovingRename {
  std::mutex mu;
  std::vector<std::string> moved;

  void Serve(Peer& local, const std::string& model_dir) {
    local.On("POST", kRenamePath, [this, model_dir](const SeenRequest& req) {
      auto field = [&](const std::string& key) {
        auto start = req.body.find("\"" + key + "\":\"") + key.size() + 4;
        return req.body.substr(start, req.body.find('"', start) - start);
      };
      const std::string src = field("src");
      const std::string dst = model_dir + "/" + std::filesystem::path(field("dst")).filename().string();
      std::lock_guard lock(mu);
      moved.push_back(test::ReadFile(src));
      return Reply::Envelope(std::rename(src.c_str(), dst.c_str()) == 0 ? 200 : 500);
    });
  }
  std::vector<std::string> Moved() {
    std::lock_guard lock(mu);
    return moved;
  }
};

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
  EXPECT_TRUE(r.out.starts_with("Downloading model from " + kModelUrl + " to directory: out\n\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nDownload complete!\n")) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test::ReadFile(dir.path() + "/out/v6l.bin"), kFileBody);

  // Nothing is listening for the endpoint pair, so four asks fall back.
  std::vector<std::string> order;
  for (const auto& seen : peers.local.Requests()) order.push_back(seen.method + " " + seen.path);
  EXPECT_EQ(order, (std::vector<std::string>{"GET " + std::string(kEndpointPath), "GET " + std::string(kEndpointPath),
                                             "GET " + std::string(kAccountPath), "GET " + std::string(kEndpointPath),
                                             "GET " + std::string(kEndpointPath)}));
  auto catalogue = peers.model.Requests("GET", kModelListPath);
  ASSERT_EQ(catalogue.size(), 1u);
  EXPECT_EQ(catalogue[0].query, "index=1&limit=10000&model_name=YOLOv6l");
  auto url_requests = peers.model.Requests("POST", kDownloadUrlPath);
  ASSERT_EQ(url_requests.size(), 1u);
  EXPECT_EQ(url_requests[0].body, R"({"id":42,"download_type":"code"})");
  EXPECT_EQ(url_requests[0].Header("Authorization"), "Bearer tok-1");
  EXPECT_FALSE(url_requests[0].HasHeader("Content-Type"));
  auto file = peers.model.Requests("GET", test::kModelFilePath);
  ASSERT_EQ(file.size(), 1u);
  EXPECT_FALSE(file[0].HasHeader("Authorization"));
  EXPECT_TRUE(peers.local.Requests("POST", kRenamePath).empty());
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
      EXPECT_EQ(peers.model.Requests("POST", kDownloadUrlPath).size(), 1u) << c.chipset;
    } else {
      EXPECT_EQ(r.out, "Model not found\n") << c.chipset;
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(peers.local.Requests("GET", kAccountPath).empty()) << "no token is asked for";
    }
  }
}

TEST(GetCommand, TheFirstMatchingBuildWins) {
  Peers peers;
  peers.model.On("GET", kModelListPath,
                 Reply::Envelope(200, Catalogue({Build("INT8", "Qualcomm QCS8550", "QNN2.23", 7),
                                                 Build("FP16", "Qualcomm QCS8550", "QNN2.23", 8, "Board A"),
                                                 Build("FP16", "Qualcomm QCS8550", "QNN2.23", 9, "Board B")})));
  test::TempDir dir;
  RunResult r = Get(kChoice, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  auto url_requests = peers.model.Requests("POST", kDownloadUrlPath);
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
  EXPECT_TRUE(peers.model.Requests("POST", kDownloadUrlPath).empty());
  EXPECT_TRUE(peers.auth.Requests().empty());
}

TEST(GetCommand, TheReportedModelEndpointServesAllButTheFile) {
  Peers peers;
  Peer other(test::kOtherModelPort);
  peers.local.On(
      "GET", kEndpointPath,
      Reply::Envelope(200, R"({"auth_endpoint":")" + test::LoopbackUrl(test::kAuthPort) + R"(","model_endpoint":")" +
                               test::LoopbackUrl(test::kOtherModelPort) + R"("})"));
  other.On("GET", kModelListPath, Reply::Envelope(200, Catalogue({Build("FP16", "Qualcomm QCS8550", "QNN2.23", 42)})));
  other.On("POST", kDownloadUrlPath, Reply::Envelope(200, test::FileUrlData()));
  test::TempDir dir;
  RunResult r = Get(kChoice, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with("Downloading model from " + test::LoopbackUrl(test::kOtherModelPort) +
                                " to directory: out\n\n"))
      << r.out;
  EXPECT_EQ(other.Requests("GET", kModelListPath).size(), 1u);
  EXPECT_EQ(other.Requests("POST", kDownloadUrlPath).size(), 1u);
  EXPECT_TRUE(peers.model.Requests("GET", kModelListPath).empty());
  EXPECT_EQ(peers.model.Requests("GET", test::kModelFilePath).size(), 1u);
  auto login = peers.auth.Requests("POST", kLoginPath);
  ASSERT_EQ(login.size(), 1u);
  EXPECT_NE(login[0].body.find(R"("server_address":")" + test::LoopbackUrl(test::kOtherModelPort) + R"(")"),
            std::string::npos)
      << login[0].body;
}

TEST(GetCommand, DownloadUrlRepliesAreJudgedByTheirEnvelope) {
  struct Case {
    Reply reply;
    std::string out;  // empty: the download goes ahead
  };
  Reply code200_status500 = Reply::Envelope(200, test::FileUrlData());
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
    peers.model.On("POST", kDownloadUrlPath, c.reply);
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
  peers.model.On("POST", kDownloadUrlPath, html);
  test::TempDir dir;
  RunResult r = Get(kChoice, dir.path());
  EXPECT_TRUE(r.out.starts_with("invalid JSON")) << r.out;
  EXPECT_EQ(r.status, 1);
}

// A download-URL reply without a body is read as the empty body it is,
// whatever length it states: 304 as 204, from a TLS peer that closes
// without the close alert too. Reading it then fails as reading any
// bodiless reply does.
TEST(GetCommand, ABodilessDownloadUrlReplyFailsWithTheReadingError) {
  test::TestCa ca;
  const test::ServerCert cert = ca.Issue({});
  const std::string catalogue =
      R"({"code":200,"data":)" + Catalogue({Build("FP16", "Qualcomm QCS8550", "QNN2.23", 42)}) + "}";
  for (const std::string status : {"204 No Content", "304 Not Modified"}) {
    Peers peers;
    peers.local.On("GET", kEndpointPath,
                   Reply::Envelope(200, R"({"auth_endpoint":")" + test::LoopbackUrl(test::kAuthPort) +
                                            R"(","model_endpoint":"https://127.0.0.1:)" +
                                            std::to_string(test::kOtherModelPort) + R"("})"));
    test::TlsRawPeer model(
        test::kOtherModelPort, cert.cert_path, cert.key_path,
        [&](const std::string& head) {
          if (head.starts_with("POST " + std::string(kDownloadUrlPath) + " ")) {
            return "HTTP/1.1 " + status + "\r\nContent-Length: 100\r\n\r\n";
          }
          return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                 std::to_string(catalogue.size()) + "\r\n\r\n" + catalogue;
        },
        test::TlsRawPeer::End::kTcpCloseOnly);
    test::TempDir dir;
    RunResult r = Get(kChoice, {.cwd = dir.path(), .trusted_ca = ca.cert_path()});
    EXPECT_EQ(r.status, 1) << status << "\n" << r.out;
    EXPECT_EQ(r.out,
              "invalid JSON: parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
              "input; expected '[', '{', or a literal\n")
        << status;
    EXPECT_TRUE(peers.model.Requests().empty()) << status;
  }
}

TEST(GetCommand, AFailedDownloadExitsOneWithTheTaskMessageOnly) {
  Peers peers;
  peers.model.On("GET", test::kModelFilePath, Reply::Json("gone", 404));
  test::TempDir dir;
  RunResult r = Get(kChoice, dir.path());
  EXPECT_EQ(r.out, "Downloading model from " + kModelUrl + " to directory: out\n\nTrellane server is not found\n");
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
  EXPECT_TRUE(peers.model.Requests("POST", kDownloadUrlPath).empty());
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
    local.On("GET", kAccountPath, Reply::Envelope(200, test::StoredAccount()));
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
  for (const std::string& model :
       {std::string(" "), std::string(5000, 'y'), std::string("Ünïcødé模型"), std::string("a\xff")}) {
    Peers peers;
    test::TempDir dir;
    RunResult r = Get({"-m", model, "-p", "x", "-c", "x", "-b", "x"}, dir.path());
    EXPECT_EQ(r.out, "Model not found\n");
    EXPECT_EQ(r.status, 1);
  }
}

// A second run of the same build while the first is streaming: each run
// streams into a file of its own and puts only that one in place, so both
// complete, and whichever copy is in place is whole.
TEST(GetCommand, TwoRunsOfOneBuildAtOnceEachPutTheirOwnWholeFile) {
  const std::string body = test::RandomBytes(1200);
  for (bool cached : {false, true}) {
    Peers peers;
    peers.model.On("GET", test::kModelFilePath, SlowFile(body));
    test::TempDir cwd, home, models;
    MovingRename service;
    service.Serve(peers.local, models.path());
    const std::string work_dir = cached ? home.path() + "/.cache/trellane" : cwd.path() + "/out";
    const std::string in_place = cached ? models.path() + "/v6l.bin" : work_dir + "/v6l.bin";
    const test::RunOptions options{.env = {{"HOME", home.path()}}, .cwd = cwd.path()};
    const std::vector<std::string>& args = cached ? kChoiceCached : kChoice;

    RunResult first, second;
    std::string in_place_as_first_ended;
    std::thread first_run([&] {
      first = Get(args, options);
      in_place_as_first_ended = test::ReadFile(in_place);
    });
    // The second starts once the first has most of its body on disk.
    for (int i = 0; i < 3000 && LargestFile(work_dir) < body.size() * 6 / 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::thread second_run([&] { second = Get(args, options); });
    first_run.join();
    second_run.join();

    for (const RunResult* r : {&first, &second}) {
      EXPECT_EQ(r->status, 0) << cached << r->out;
      EXPECT_TRUE(r->out.ends_with("\nDownload complete!\n")) << cached << r->out;
      EXPECT_EQ(r->err, "");
    }
    EXPECT_TRUE(in_place_as_first_ended == body) << cached << ": the first run reported a file that is not whole";
    EXPECT_TRUE(test::ReadFile(in_place) == body) << cached;
    if (cached) {
      auto moved = service.Moved();
      EXPECT_EQ(moved.size(), 2u);
      for (const auto& req : peers.local.Requests("POST", kRenamePath)) {
        EXPECT_EQ(req.body, "{\"src\":\"" + work_dir + "/v6l.bin\",\"dst\":\"/var/opt/trellane_models/v6l.bin\"}");
      }
      for (const auto& m : moved) EXPECT_TRUE(m == body) << "a copy handed to the service was not whole";
      EXPECT_EQ(test::Listing(work_dir), std::vector<std::string>{});
      EXPECT_EQ(test::Listing(models.path()), std::vector<std::string>{"v6l.bin"});
    } else {
      EXPECT_EQ(test::Listing(work_dir), std::vector<std::string>{"v6l.bin"});
    }
  }
}

// The lines of a log of the sync shim that name something in `dir`, with the
// random letters of the run's own file as XXXXXX.
std::vector<std::string> SyncsAndRenamesIn(const std::string& log, const std::string& dir) {
  static const std::regex part(R"(\.v6l\.bin\.[A-Za-z0-9]{6}\.part)");
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find(dir) != std::string::npos) lines.push_back(std::regex_replace(line, part, ".v6l.bin.XXXXXX.part"));
  }
  return lines;
}

// A power cut right after the run must not find an empty model: the file is
// synced before its rename into place, and its directory after it, before
// "Download complete!" or the local service's move; in both layouts.
TEST(GetCommand, TheFileIsOnDiskBeforeItIsReportedOrHandedOn) {
  for (bool cached : {false, true}) {
    Peers peers;
    test::TempDir cwd, home, logs;
    const std::string log = logs.path() + "/calls";
    std::mutex mu;
    std::string log_when_asked;
    peers.local.On("POST", kRenamePath, [&](const SeenRequest&) {
      std::lock_guard lock(mu);
      log_when_asked = test::ReadFile(log);
      return Reply::Envelope(200);
    });
    const std::vector<std::string>& args = cached ? kChoiceCached : kChoice;

    RunResult r = Get(args, test::RunOptions{.env = {{"HOME", home.path()},
                                                     {"LD_PRELOAD", VELK_SYNC_LOG_SHIM},
                                                     {"VELK_TEST_SYNC_LOG", log},
                                                     {"ASAN_OPTIONS", "verify_asan_link_order=0"}},
                                             .cwd = cwd.path()});

    EXPECT_EQ(r.status, 0) << cached << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with("\nDownload complete!\n")) << r.out;
    const std::string work_dir =
        std::filesystem::canonical(cached ? home.path() + "/.cache/trellane" : cwd.path() + "/out");
    const std::vector<std::string> durable = {
        "fsync " + work_dir + "/.v6l.bin.XXXXXX.part",
        "rename " + work_dir + "/.v6l.bin.XXXXXX.part " + work_dir + "/v6l.bin",
        "fsync " + work_dir,
    };
    // Anything after these would be too late for what was already said.
    EXPECT_EQ(SyncsAndRenamesIn(test::ReadFile(log), work_dir), durable) << cached << "\n" << test::ReadFile(log);
    if (cached) {
      std::lock_guard lock(mu);
      EXPECT_EQ(SyncsAndRenamesIn(log_when_asked, work_dir), durable) << log_when_asked;
    }
  }
}

// Runs velk get in a mount namespace of its own whose password database is
// `passwd`; none when no such namespace can be had.
std::optional<RunResult> GetWithPasswd(const std::vector<std::string>& args, const std::string& passwd,
                                       test::RunOptions options) {
  test::TempDir db;
  const std::string file = db.path() + "/passwd";
  std::ofstream(file) << passwd;
  // Without the privilege, a user namespace maps the user to root in it.
  const std::vector<std::string> unshare =
      geteuid() == 0 ? std::vector<std::string>{"-m"} : std::vector<std::string>{"-r", "-m"};
  std::vector<std::string> probe = unshare;
  probe.insert(probe.end(), {"--", "/bin/true"});
  if (test::RunProgram("/usr/bin/unshare", probe).status != 0) return std::nullopt;
  std::vector<std::string> words = unshare;
  words.insert(words.end(), {"--", "/bin/sh", "-c", "mount --bind \"$0\" /etc/passwd && exec \"$@\"", file});
  for (auto& word : test::CommandFor(VELK_BINARY)) words.push_back(word);
  words.push_back("get");
  words.insert(words.end(), args.begin(), args.end());
  return test::RunProgram("/usr/bin/unshare", words, options);
}

// HOME unset, empty or relative: the cache is under the home directory that
// the password database gives, the local service is told an absolute path,
// and a file of the user's where the cache would otherwise be is left alone.
// Without an absolute home anywhere the default layout is refused.
TEST(GetCommand, WithoutAnAbsoluteHomeThePasswordDatabaseGivesIt) {
  struct Case {
    const char* name;
    std::optional<std::string> home;
    bool database_home;      // the database's entry has an absolute home
    std::string users_file;  // relative to the working directory
  };
  for (const Case& c : std::vector<Case>{
           {"HOME unset", std::nullopt, true, "v6l.bin"},
           {"HOME empty", "", true, "v6l.bin"},
           {"HOME relative", "rel", true, "rel/.cache/trellane/v6l.bin"},
           {"no home at all", std::nullopt, false, "v6l.bin"},
       }) {
    Peers peers;
    test::TempDir cwd, home, models;
    MovingRename service;
    service.Serve(peers.local, models.path());
    std::filesystem::create_directories(std::filesystem::path(cwd.path() + "/" + c.users_file).parent_path());
    std::ofstream(cwd.path() + "/" + c.users_file) << "the user's own";
    const std::string passwd = "root:x:0:0:root:" + (c.database_home ? home.path() : std::string("rel")) + ":/bin/sh\n";

    auto r = GetWithPasswd(kChoiceCached, passwd, {.env = {{"HOME", c.home}}, .cwd = cwd.path()});
    if (!r) GTEST_SKIP() << "no mount namespace to be had";

    EXPECT_EQ(test::ReadFile(cwd.path() + "/" + c.users_file), "the user's own") << c.name;
    auto renames = peers.local.Requests("POST", kRenamePath);
    if (c.database_home) {
      EXPECT_EQ(r->status, 0) << c.name << "\n" << r->out << r->err;
      EXPECT_TRUE(r->out.ends_with("\nDownload complete!\n")) << c.name << "\n" << r->out;
      ASSERT_EQ(renames.size(), 1u) << c.name;
      EXPECT_EQ(renames[0].body, "{\"src\":\"" + home.path() +
                                     "/.cache/trellane/v6l.bin\",\"dst\":\"/var/opt/trellane_models/v6l.bin\"}")
          << c.name;
      EXPECT_EQ(service.Moved(), std::vector<std::string>{kFileBody}) << c.name;
      EXPECT_EQ(test::Listing(home.path() + "/.cache/trellane"), std::vector<std::string>{}) << c.name;
    } else {
      EXPECT_EQ(r->status, 1) << c.name << "\n" << r->out;
      EXPECT_EQ(r->out,
                "Downloading model from " + kModelUrl +
                    " to directory: /var/opt/trellane_models\n\n"
                    "Cannot find the home directory for the download cache: set HOME, or choose a directory with -d\n")
          << c.name;
      EXPECT_TRUE(renames.empty()) << c.name;
      EXPECT_TRUE(peers.model.Requests("GET", test::kModelFilePath).empty()) << c.name;
    }
    EXPECT_EQ(r->err, "") << c.name;
    EXPECT_EQ(test::Listing(cwd.path()), std::vector<std::string>{c.users_file.substr(0, c.users_file.find('/'))})
        << c.name;
  }
}

constexpr const char* kOtherUser = "54321";

// The command words that start `program` as kOtherUser, from a copy in a
// folder of `dir` that every user can enter: the build tree may lie where
// only its owner can (a home folder of mode 700). Empty, with the reason told,
// when that user still cannot start it (an emulator's libraries out of its
// reach).
std::vector<std::string> CommandForOtherUser(const std::string& program, const test::TempDir& dir) {
  chmod(dir.path().c_str(), 0755);
  const std::string copy = dir.path() + "/" + std::filesystem::path(program).filename().string();
  std::filesystem::copy_file(program, copy);
  chmod(copy.c_str(), 0755);
  std::vector<std::string> words = test::CommandFor(copy);
  // Through prlimit as the rows go: setpriv may start a program that the user
  // could not start by itself.
  std::vector<std::string> probe{"--reuid=" + std::string(kOtherUser), "--regid=" + std::string(kOtherUser),
                                 "--clear-groups", "prlimit"};
  probe.insert(probe.end(), words.begin(), words.end());
  probe.push_back("--version");
  RunResult r = test::RunProgram("/usr/bin/setpriv", probe, {.cwd = dir.path()});
  if (r.status != 0) {
    std::cerr << "user " << kOtherUser << " cannot start " << copy << ": " << r.err;
    return {};
  }
  return words;
}

// A thread that cannot start fails the run like any other failure, in both
// layouts: a stack limit that no thread's stack fits keeps the render task
// from starting; a process limit of two for a user of its own lets the render
// task start but not the download task.
TEST(GetCommand, ATaskThatCannotStartFailsCleanly) {
  struct Case {
    const char* name;
    bool one_thread;  // the process limit rather than the stack limit
    bool cached;
  };
  for (const Case& c : std::vector<Case>{
           {"stack", false, false},
           {"stack, cached", false, true},
           {"process limit", true, false},
           {"process limit, cached", true, true},
       }) {
    const bool emulated = std::getenv("VELK_TEST_EMULATOR") != nullptr;
    if (c.one_thread && geteuid() != 0) {
      std::cerr << c.name << ": skipped, a user of its own needs the privilege\n";
      continue;
    }
    if (!c.one_thread && emulated) {
      std::cerr << c.name << ": skipped, the emulator cannot start its own threads under that limit\n";
      continue;
    }
    Peers peers;
    test::TempDir cwd, home, bin;
    for (const auto& dir : {cwd.path(), home.path()}) chmod(dir.c_str(), 0777);
    std::vector<std::string> velk = test::CommandFor(VELK_BINARY);
    if (c.one_thread) {
      velk = CommandForOtherUser(VELK_BINARY, bin);
      if (velk.empty()) {
        std::cerr << c.name << ": skipped, the other user cannot start velk\n";
        continue;
      }
    }
    // An emulator runs a thread of its own besides the program's.
    const std::string nproc = emulated ? "3" : "2";
    const std::string limit = c.one_thread
                                  ? std::string("exec setpriv --reuid=") + kOtherUser + " --regid=" + kOtherUser +
                                        " --clear-groups prlimit --nproc=" + nproc + " \"$@\""
                                  : "ulimit -s 67108864 && exec \"$@\"";
    std::vector<std::string> words{"-c", limit, "sh"};
    for (auto& word : velk) words.push_back(word);
    words.push_back("get");
    const std::vector<std::string>& args = c.cached ? kChoiceCached : kChoice;
    words.insert(words.end(), args.begin(), args.end());

    RunResult r = test::RunProgram("/bin/sh", words, {.env = {{"HOME", home.path()}}, .cwd = cwd.path()});

    const std::string target = c.cached ? "/var/opt/trellane_models" : "out";
    EXPECT_EQ(r.out, "Downloading model from " + kModelUrl + " to directory: " + target +
                         "\n\nCannot start the download: Resource temporarily unavailable\n")
        << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    const std::string work_dir = c.cached ? home.path() + "/.cache/trellane" : cwd.path() + "/out";
    EXPECT_EQ(test::Listing(work_dir), std::vector<std::string>{}) << c.name;
    EXPECT_TRUE(peers.model.Requests("GET", test::kModelFilePath).empty()) << c.name;
    EXPECT_TRUE(peers.local.Requests("POST", kRenamePath).empty()) << c.name;
  }
}

// An ending signal in the middle of the body (the terminal's interrupt and
// quit keys, or one sent by another program or the kernel's limits): the
// partial file goes, an earlier copy stays, and velk ends by the signal
// itself, leaving the terminal as it was.
TEST(GetCommand, AnEndingSignalTakesThePartialFileAlong) {
  struct Case {
    const char* name;
    int sig;
    const char* key;  // typed on the terminal; none: sent with kill
    bool cached;      // the default layout
  };
  test::NoCoreFiles no_core;
  for (const Case& c : std::initializer_list<Case>{
           {"Ctrl-C", SIGINT, "\x03", false},
           {"Ctrl-C, cached", SIGINT, "\x03", true},
           {"Ctrl-\\", SIGQUIT, "\x1c", false},
           {"Ctrl-\\, cached", SIGQUIT, "\x1c", true},
           {"SIGTERM, cached", SIGTERM, nullptr, true},
           {"SIGHUP", SIGHUP, nullptr, false},
           {"SIGQUIT", SIGQUIT, nullptr, false},
           {"SIGUSR1, cached", SIGUSR1, nullptr, true},
           {"SIGUSR2", SIGUSR2, nullptr, false},
           {"SIGALRM", SIGALRM, nullptr, false},
           {"SIGVTALRM", SIGVTALRM, nullptr, false},
           {"SIGPROF", SIGPROF, nullptr, false},
           {"SIGXCPU", SIGXCPU, nullptr, false},
           {"SIGXFSZ, cached", SIGXFSZ, nullptr, true},
           {"SIGIO", SIGIO, nullptr, false},
           {"SIGPWR", SIGPWR, nullptr, false},
           {"SIGSTKFLT", SIGSTKFLT, nullptr, false},
           // An emulator keeps the lowest two and the highest two real-time signals
           // for itself.
           {"SIGRTMIN+2", SIGRTMIN + 2, nullptr, false},
           {"SIGRTMAX-2, cached", SIGRTMAX - 2, nullptr, true},
       }) {
    Peers peers;
    peers.model.On("GET", test::kModelFilePath, SlowFile(test::RandomBytes(60000)));
    test::TempDir home, tmp;
    const std::string work_dir = c.cached ? home.path() + "/.cache/trellane" : tmp.path() + "/out";
    std::filesystem::create_directories(work_dir);
    std::ofstream(work_dir + "/v6l.bin") << "good copy";
    std::vector<std::string> args = {"get", "-m", "YOLOv6l", "-p", "fp16", "-c", "qcs8550", "-b", "qnn2.23"};
    if (!c.cached) args.insert(args.end(), {"-d", work_dir});

    test::Pty pty;
    const termios before = pty.Settings();
    const pid_t pid = test::SpawnVelkOnPty(pty, args, home.path());
    std::string shown = pty.ReadUntil("Downloading [v6l.bin] ...");
    // Mid-transfer: a file beside the earlier copy holds part of the body.
    bool partial = false;
    for (int i = 0; i < 500 && !partial; ++i) {
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(work_dir, ec)) {
        if (entry.path().filename() != "v6l.bin" && entry.file_size(ec) > 0) partial = true;
      }
      if (!partial) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(partial) << c.name << "\n" << shown;
    if (c.key) {
      pty.Type(c.key);
    } else {
      kill(pid, c.sig);
    }
    int ended_by = 0;
    int status = test::WaitVelk(pid, pty, shown, std::chrono::seconds(30), &ended_by);

    EXPECT_EQ(status, -1) << c.name << "\n" << shown;
    EXPECT_EQ(ended_by, c.sig) << c.name << "\n" << shown;
    EXPECT_EQ(test::Listing(work_dir), std::vector<std::string>{"v6l.bin"}) << c.name;
    EXPECT_EQ(test::ReadFile(work_dir + "/v6l.bin"), "good copy") << c.name;
    EXPECT_TRUE(peers.local.Requests("POST", kRenamePath).empty()) << c.name;
    EXPECT_FALSE(shown.find("Download complete!") != std::string::npos) << c.name;
    EXPECT_FALSE(shown.find("Sanitizer") != std::string::npos) << c.name << "\n" << shown;
    EXPECT_TRUE(test::SameSettings(before, pty.Settings())) << c.name;
  }
}

// `velk get ... | head -3`: the reader leaves after the first progress line;
// the download goes on to the end, its later output going nowhere.
TEST(GetCommand, AReaderThatLeavesEarlyCostsNoFile) {
  const std::string body = test::RandomBytes(1500);
  Peers peers;
  peers.model.On("GET", test::kModelFilePath, SlowFile(body));
  test::TempDir cwd;
  std::vector<std::string> args{"-c", "\"$@\" | head -3; echo \"velk=${PIPESTATUS[0]}\" >&2", "sh"};
  for (auto& word : test::CommandFor(VELK_BINARY)) args.push_back(word);
  args.push_back("get");
  args.insert(args.end(), kChoice.begin(), kChoice.end());

  RunResult r = test::RunProgram("/bin/bash", args, {.cwd = cwd.path()});

  EXPECT_EQ(r.err, "velk=0\n");
  EXPECT_TRUE(
      r.out.starts_with("Downloading model from " + kModelUrl + " to directory: out\n\nDownloading [v6l.bin] ..."))
      << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
  EXPECT_EQ(test::Listing(cwd.path() + "/out"), std::vector<std::string>{"v6l.bin"});
  EXPECT_TRUE(test::ReadFile(cwd.path() + "/out/v6l.bin") == body);
}

}  // namespace
}  // namespace velk
