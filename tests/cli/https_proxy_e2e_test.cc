// ctest-labels: threads
// login, list and get behind an HTTPS proxy: the remote endpoints have names
// that are not loopback, so every request to them goes through a CONNECT
// tunnel to a TLS peer whose throwaway CA the run trusts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/connect_proxy.h"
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

using test::kProxyPort;
// The TLS peer behind the proxy stands for both remote endpoints.
const std::string kAuthTarget = "auth.example.test:" + std::to_string(test::kAuthPort);
const std::string kModelsTarget = "models.example.test:" + std::to_string(test::kAuthPort);
const std::string kAuth = "https://" + kAuthTarget;
const std::string kModels = "https://" + kModelsTarget;
const std::string kFileBody(300000, 'p');

// Both remote endpoints on one TLS peer behind the proxy; the local service
// names them. The file itself comes from the built-in model endpoint.
struct Peers {
  test::TestCa ca;
  test::ServerCert cert = ca.Issue({"auth.example.test", "models.example.test"});
  Peer local{test::kLocalPort};
  Peer remote{test::kAuthPort, cert.cert_path, cert.key_path};
  Peer files{test::kModelPort};
  test::ConnectProxy proxy{kProxyPort};

  Peers() {
    local.On("GET", test::kEndpointPath,
             Reply::Envelope(200, R"({"auth_endpoint":")" + kAuth + R"(","model_endpoint":")" + kModels + "\"}"));
    local.On("GET", test::kAccountPath, Reply::Envelope(200, test::StoredAccount()));
    local.On("POST", test::kAccountPath, Reply::Json(""));
    remote.On("POST", test::kLoginPath, Reply::Envelope(200, R"({"access_token":"tok-1"})"));
    remote.On("GET", test::kModelListPath, Reply::Envelope(200, test::OneBuildCatalogue("YOLOv6l")));
    remote.On("POST", test::kDownloadUrlPath, Reply::Envelope(200, test::FileUrlData()));
    remote.On("GET", test::kModelFilePath, Reply::File(kFileBody));
    files.On("GET", test::kModelFilePath, Reply::File(kFileBody));
  }

  test::RunOptions Options(const std::string& cwd = "") const {
    return {.env = {{"HTTPS_PROXY", proxy.url()}},
            .cwd = cwd,
            .timeout = std::chrono::seconds(30),
            .trusted_ca = ca.cert_path()};
  }
};

TEST(HttpsProxy, LoginListAndGetGoThroughTheTunnel) {
  Peers peers;
  RunResult login = test::RunVelk({"login", "-u", "user123", "-p", "word579"}, peers.Options());
  EXPECT_EQ(login.out, "Login successfully.\n");
  EXPECT_EQ(login.status, 0);

  RunResult list = test::RunVelk({"list"}, peers.Options());
  EXPECT_EQ(list.out, "Model    Precision  Chipset           Backend\n"
                      "-----    ---------  -------           -------\n"
                      "YOLOv6l  FP16       Qualcomm QCS8550  QNN2.23\n");
  EXPECT_EQ(list.status, 0);

  test::TempDir dir;
  RunResult get = test::RunVelk({"get", "-m", "YOLOv6l", "-p", "fp16", "-c", "qcs8550", "-b", "qnn2.23", "-d", "out"},
                                peers.Options(dir.path()));
  EXPECT_TRUE(get.out.starts_with("Downloading model from " + kModels + " to directory: out\n\n")) << get.out;
  EXPECT_TRUE(get.out.ends_with("\nDownload complete!\n")) << get.out;
  EXPECT_EQ(get.status, 0);
  EXPECT_TRUE(test::ReadFile(dir.path() + "/out/v6l.bin") == kFileBody);

  EXPECT_EQ(peers.proxy.Connects(), (std::vector<std::string>{
                                        "CONNECT " + kAuthTarget + " HTTP/1.1",    // login
                                        "CONNECT " + kModelsTarget + " HTTP/1.1",  // list
                                        "CONNECT " + kModelsTarget + " HTTP/1.1",  // get: catalogue
                                        "CONNECT " + kAuthTarget + " HTTP/1.1",    // get: sign-in
                                        "CONNECT " + kModelsTarget + " HTTP/1.1",  // get: download URL
                                    }));
  EXPECT_EQ(peers.remote.Requests().size(), 5u);
}

TEST(HttpsProxy, AFileThroughTheTunnelIsWrittenOnce) {
  Peers peers;
  test::TempDir dir;
  RunResult r = test::RunProgram(VELK_DOWNLOAD_DRIVER, {kModels + test::kModelFilePath, dir.path()}, peers.Options());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nDownload complete!\n")) << r.out;
  EXPECT_TRUE(test::ReadFile(dir.path() + "/v6l.bin") == kFileBody);
  EXPECT_EQ(peers.proxy.Connects(), std::vector<std::string>{"CONNECT " + kModelsTarget + " HTTP/1.1"});
}

}  // namespace
}  // namespace velk
