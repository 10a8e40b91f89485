// Replies nested far deeper than any real one, with a key after the deep
// value: each is a failure to read with its usual outcome, never a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/paths.h"
#include "support/peer.h"
#include "support/run.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;

constexpr int kDeep = 50000;
const std::string kDeepList = std::string(kDeep, '[') + std::string(kDeep, ']');
const std::string kDeepObject = [] {
  std::string text;
  for (int i = 0; i < kDeep; ++i) text += "{\"a\":";
  return text + "1" + std::string(kDeep, '}');
}();
const std::string kTooDeep = "invalid JSON: nested deeper than 256 levels\n";

// An envelope whose data is `data`, with a deep value under a key of its
// own before it.
Reply DeepBefore(const std::string& deep, const std::string& data) {
  return Reply::Json("{\"code\":200,\"x\":" + deep + ",\"data\":" + data + "}");
}

const std::string kCatalogue =
    R"({"models":[{"model_name":"yolov6l","performance_reference_info":[{"backend_name":"QNN2.23",)"
    R"("precision_name":"FP16","soc_name":"Qualcomm QCS8550"}]}]})";
const std::string kTable = "Model    Precision  Chipset           Backend\n"
                           "-----    ---------  -------           -------\n"
                           "yolov6l  FP16       Qualcomm QCS8550  QNN2.23\n";

struct Case {
  std::string name;
  std::vector<std::string> args;
  // What the peers answer: the local service, the built-in authentication
  // and model endpoints.
  std::function<void(Peer& local, Peer& auth, Peer& model)> serve;
  std::string out;
  int status;
};

TEST(NestedReply, ADeepReplyIsAFailureToReadWithItsUsualOutcome) {
  const std::string deep_msg = "{\"z\":" + kDeepList + ",\"en\":\"refused\"}";
  std::string quoted_msg;
  for (char c : deep_msg) quoted_msg += c == '"' ? std::string("\\\"") : std::string(1, c);
  const std::vector<Case> cases = {
      {"the catalogue",
       {"list"},
       [](Peer&, Peer&, Peer& model) { model.On("GET", test::kModelListPath, DeepBefore(kDeepList, kCatalogue)); },
       kTooDeep,
       1},
      {"the catalogue, deep inside a model",
       {"list"},
       [](Peer&, Peer&, Peer& model) {
         model.On("GET", test::kModelListPath,
                  Reply::Envelope(200, R"({"models":[{"x":)" + kDeepObject + R"(,"model_name":"m"}]})"));
       },
       kTooDeep,
       1},
      // The built-in pair then serves the list.
      {"the endpoint pair",
       {"list"},
       [](Peer& local, Peer&, Peer& model) {
         local.On("GET", test::kEndpointPath,
                  DeepBefore(kDeepObject,
                             R"({"auth_endpoint":"http://127.0.0.1:1","model_endpoint":"http://127.0.0.1:1"})"));
         model.On("GET", test::kModelListPath, Reply::Envelope(200, kCatalogue));
       },
       kTable,
       0},
      {"the sign-in",
       {"login", "-u", "user123", "-p", "word579"},
       [](Peer& local, Peer& auth, Peer&) {
         local.On("POST", test::kAccountPath, Reply::Envelope(200));
         auth.On("POST", test::kLoginPath, DeepBefore(kDeepList, R"({"access_token":"t"})"));
       },
       "Invalid account, please login\n",
       1},
      {"the node list",
       {"node", "-l"},
       [](Peer& local, Peer&, Peer&) {
         local.On("POST", test::kNodeListPath, DeepBefore(kDeepList, R"([{"endpoint":"e"}])"));
       },
       kTooDeep,
       1},
      // The text does not read as the bilingual record, so it is the message.
      {"a node failure's message",
       {"node", "-d"},
       [&quoted_msg](Peer& local, Peer&, Peer&) {
         local.On("POST", test::kNodeRemovePath, Reply::Json("{\"code\":500,\"msg\":\"" + quoted_msg + "\"}"));
       },
       deep_msg + "\n",
       1},
  };
  for (const Case& c : cases) {
    Peer local(test::kLocalPort);
    Peer auth(test::kAuthPort);
    Peer model(test::kModelPort);
    c.serve(local, auth, model);
    auto got = test::RunVelk(c.args);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.out, c.out) << c.name;
    EXPECT_EQ(got.err, "") << c.name;
  }
}

}  // namespace
}  // namespace velk
