/*
 * End-to-end tests run node_service against a local peer on a fixed port. Each operation POSTs the
 * JSON NodeRequest to its own path, except List, which posts an empty body. Success needs HTTP 200
 * and envelope code 200. Otherwise the result is one of four errors: the transport error, "remote
 * server exception", the codec's own error, or the msg text picked by the bilingual rule.
 * Operations() lets every test loop over all five calls. Each iteration builds its own Peer before
 * the call, so no replies or recorded requests carry over between iterations.
 */
#include "service/services.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "service/envelope.h"
#include "support/paths.h"
#include "support/peer.h"
#include "support/raw_peer.h"

namespace velk {
namespace {

using test::kNodeListPath;
using test::kNodeReconnectPath;
using test::kNodeRefreshEnablePath;
using test::kNodeRegisterPath;
using test::kNodeRemovePath;
using test::Peer;
using test::Reply;

// One node call under test: the name labels failures and lets List be singled out, and the path is
// where the peer's reply is registered.
struct Operation {
  std::string name;
  std::string path;
  std::function<Status()> call;
};

// Every operation sends this same request. The empty enable string shows up as "" in the expected
// body below.
const NodeRequest kRequest{.host = "h", .node_type = 1, .key = "k", .enable = ""};

// Every operation of the node service, the list reduced to its error.
std::vector<Operation> Operations() {
  // List is the last entry, and TheKeyHeaderGoesOutEmptyOnTheWire relies on this when it checks
  // the final request. List's lambda drops the decoded nodes, so all five calls compare the same
  // way, by Status alone.
  return {
      {"Register", kNodeRegisterPath, [] { return node_service.Register(kRequest); }},
      {"Remove", kNodeRemovePath, [] { return node_service.Remove(kRequest); }},
      {"Reconnect", kNodeReconnectPath, [] { return node_service.Reconnect(kRequest); }},
      {"SetEnabled", kNodeRefreshEnablePath, [] { return node_service.SetEnabled(kRequest); }},
      {"List", kNodeListPath,
       []() -> Status {
         auto list = node_service.List();
         if (!list) return Fail(list.error());
         return {};
       }},
  };
}

// Success maps to a marker string, so a failed EXPECT_EQ prints the actual error text.
std::string ErrorText(const Status& status) { return status ? "<no error>" : status.error().text; }

// No peer is listening here, so each call fails with the transport error, prefixed by "Post", the
// quoted URL and path, and a colon.
TEST(NodeService, NoServiceGivesTheTransportErrorUnchanged) {
  for (const auto& op : Operations()) {
    Status status = op.call();
    ASSERT_FALSE(status) << op.name;
    EXPECT_TRUE(status.error().text.starts_with("Post \"" + test::LoopbackUrl(test::kLocalPort) + op.path + "\": "))
        << op.name << ": " << status.error().text;
  }
}

// Extra msg and message fields, upper-case keys and non-object data must not stop success. Exactly
// one request must go out per call.
TEST(NodeService, SuccessNeedsStatus200AndCode200Only) {
  for (const Reply& reply : {
           Reply::Envelope(200),
           Reply::Json(R"({"code":200,"msg":"{\"en\":\"ignored\"}","message":"x","data":{"a":[1]}})"),
           Reply::Json(R"({"CODE":200,"Data":"text"})"),
       }) {
    for (const auto& op : Operations()) {
      if (op.name == "List") continue;  // reads data; covered below
      Peer local(test::kLocalPort);
      local.On("POST", op.path, reply);
      EXPECT_EQ(ErrorText(op.call()), "<no error>") << op.name << " " << reply.body;
      EXPECT_EQ(local.Requests().size(), 1u) << op.name;
    }
  }
}

// A status other than 200 gives this text even when the body is a good code-200 envelope, and even
// for other 2xx statuses.
TEST(NodeService, StatusOtherThan200IsRemoteServerException) {
  for (int status : {201, 204, 404, 500}) {
    for (const auto& op : Operations()) {
      Peer local(test::kLocalPort);
      local.On("POST", op.path, Reply::Json(R"({"code":200,"data":[]})", status));
      EXPECT_EQ(ErrorText(op.call()), "remote server exception") << op.name << " " << status;
    }
  }
}

TEST(NodeService, FailedEnvelopeAndCodeErrors) {
  struct Case {
    std::string body;
    std::string want;
  };
  // For bodies that are not an envelope, the expected text is taken from ReadEnvelope itself, so
  // the codec's wording is not fixed here. A null body reads as code 0 with no msg, so it fails
  // with "". With code 0, message is ignored.
  const std::vector<Case> cases = {
      // Bodies that are no envelope give the codec's own error, unchanged.
      {"not json", ReadEnvelope("not json").error().text},
      {"", ReadEnvelope("").error().text},
      {R"({"code":"200"})", ReadEnvelope(R"({"code":"200"})").error().text},
      {R"({"code":200} trailing)", ReadEnvelope(R"({"code":200} trailing)").error().text},
      // A code other than 200 takes its text from msg by the bilingual rule.
      {R"({"code":400,"msg":"{\"zh\":\"z\",\"en\":\"node exists\"}"})", "node exists"},
      {R"({"code":400,"msg":"plain words"})", "plain words"},
      {R"({"code":400,"msg":"\"quoted\""})", "\"quoted\""},
      {R"({"code":400,"msg":"{\"en\":5}"})", "{\"en\":5}"},
      {R"({"code":400})", ""},
      {R"({"code":400,"msg":"{\"zh\":\"z\"}"})", ""},
      {R"({"code":400,"msg":"null"})", ""},
      {R"({"code":0,"msg":"m","message":"{\"en\":\"not this\"}"})", "m"},
      {"null", ""},
  };
  for (const auto& c : cases) {
    for (const auto& op : Operations()) {
      Peer local(test::kLocalPort);
      local.On("POST", op.path, Reply::Json(c.body));
      Status status = op.call();
      ASSERT_FALSE(status) << op.name << " " << c.body;
      EXPECT_EQ(status.error().text, c.want) << op.name << " " << c.body;
    }
  }
}

// List sends an empty body with Content-Length 0. The others send the request's fields in the
// order host, nodeType, key, enable.
TEST(NodeService, EveryRequestCarriesTheSameHeaders) {
  for (const auto& op : Operations()) {
    Peer local(test::kLocalPort);
    local.On("POST", op.path, Reply::Envelope(200));
    (void)op.call();
    auto seen = local.Requests();
    ASSERT_EQ(seen.size(), 1u) << op.name;
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, op.path);
    EXPECT_EQ(seen[0].Header("Content-Type"), "application/json") << op.name;
    if (op.name == "List") {
      EXPECT_EQ(seen[0].body, "");
      EXPECT_EQ(seen[0].Header("Content-Length"), "0");
    } else {
      EXPECT_EQ(seen[0].body, R"({"host":"h","nodeType":1,"key":"k","enable":""})") << op.name;
    }
  }
}

// The parsed peer drops a header with an empty value; the raw one keeps it.
TEST(NodeService, TheKeyHeaderGoesOutEmptyOnTheWire) {
  // A raw peer gives this one fixed reply to every request and records the request bytes as sent.
  // Connection: close has each call end its exchange.
  const std::string ok = R"({"code":200})";
  test::RawPeer local(test::kLocalPort, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(ok.size()) +
                                            "\r\nConnection: close\r\n\r\n" + ok);
  const auto operations = Operations();
  // List also succeeds here, because a missing data key decodes to an empty list.
  for (const auto& op : operations) ASSERT_TRUE(op.call()) << op.name;
  auto seen = local.Requests();
  ASSERT_EQ(seen.size(), operations.size());
  for (const auto& request : seen) {
    // In canonical form, with nothing after the colon but maybe a blank.
    bool empty_header = request.find("\r\nNorvexkey:\r\n") != std::string::npos ||
                        request.find("\r\nNorvexkey: \r\n") != std::string::npos;
    EXPECT_TRUE(empty_header) << request;
    EXPECT_NE(request.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << request;
  }
  // The last request seen is List's, since Operations() puts List last.
  EXPECT_TRUE(seen.back().starts_with(std::string("POST ") + kNodeListPath + " ")) << seen.back();
  EXPECT_NE(seen.back().find("\r\nContent-Length: 0\r\n"), std::string::npos) << seen.back();
}

TEST(NodeService, RecordsAreSentExactlyAsGiven) {
  struct Case {
    NodeRequest request;
    std::string body;
  };
  const std::vector<Case> cases = {
      {{}, R"({"host":"","nodeType":0,"key":"","enable":""})"},
      {{.host = " a b ", .node_type = -7, .key = "\"q\"\\", .enable = "true"},
       R"({"host":" a b ","nodeType":-7,"key":"\"q\"\\","enable":"true"})"},
      {{.host = "<h>&", .node_type = 9223372036854775807, .key = "ключ 鍵", .enable = "false"},
       R"({"host":"\u003ch\u003e\u0026","nodeType":9223372036854775807,"key":"ключ 鍵","enable":"false"})"},
  };
  for (const auto& c : cases) {
    Peer local(test::kLocalPort);
    local.On("POST", kNodeRefreshEnablePath, Reply::Envelope(200));
    ASSERT_TRUE(node_service.SetEnabled(c.request));
    auto seen = local.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, c.body);
  }
}

// Decoding keeps element order, matches keys regardless of case and ignores unknown keys. A
// missing field gets its default, and a null element becomes a default entry. Empty, null or []
// data gives an empty list.
TEST(NodeService, ListDecodesDataInOrder) {
  struct Case {
    std::string data;  // raw JSON; empty for none
    std::vector<NodeIntegrateInfo> want;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"null", {}},
      {"[]", {}},
      {R"([{"endpoint":"b","connect":true,"enable":false},{"Endpoint":"a","ENABLE":true,"extra":1},null])",
       {{"b", true, false}, {"a", false, true}, {"", false, false}}},
  };
  for (const auto& c : cases) {
    Peer local(test::kLocalPort);
    local.On("POST", kNodeListPath, Reply::Envelope(200, c.data));
    auto list = node_service.List();
    ASSERT_TRUE(list) << c.data << ": " << list.error().text;
    ASSERT_EQ(list->size(), c.want.size()) << c.data;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ((*list)[i].endpoint, c.want[i].endpoint) << c.data;
      EXPECT_EQ((*list)[i].connect, c.want[i].connect) << c.data;
      EXPECT_EQ((*list)[i].enable, c.want[i].enable) << c.data;
    }
  }
}

TEST(NodeService, ListDataOfTheWrongShapeIsTheDecodingError) {
  // One bad element, such as a string for connect, a number for endpoint or an array for an entry,
  // fails the whole list. A non-array data value fails as well.
  for (const std::string data : {
           R"({"endpoint":"a","connect":true,"enable":true})",
           R"("text")",
           "5",
           R"([{"endpoint":"a","connect":true,"enable":true},{"endpoint":"b","connect":"yes"}])",
           R"([{"endpoint":"a"},{"endpoint":7}])",
           R"([{"endpoint":"a"},[]])",
       }) {
    Peer local(test::kLocalPort);
    local.On("POST", kNodeListPath, Reply::Envelope(200, data));
    auto list = node_service.List();
    ASSERT_FALSE(list) << data;
    // The expected error comes from decoding the same data directly. This ties List's error to
    // DecodeData's text without fixing its wording.
    auto envelope = ReadEnvelope("{\"code\":200,\"data\":" + data + "}");
    ASSERT_TRUE(envelope);
    auto expected = DecodeData<std::vector<NodeIntegrateInfo>>(*envelope);
    ASSERT_FALSE(expected) << data;
    EXPECT_EQ(list.error().text, expected.error().text) << data;
  }
}

// The product waits 15 s; the two tests below give a NodeService of their own a
// short time-out so as not to wait that out.
TEST(NodeService, TheTimeOutIs15SecondsUnlessGiven) {
  EXPECT_EQ(NodeService::kDefaultTimeout, std::chrono::seconds(15));
}

TEST(NodeService, AReplyLaterThanTheTimeOutIsTheTransportError) {
  // A one-second time-out against a two-second delay: the late reply fails with the same "Post"
  // prefix as a missing peer.
  const NodeService node(std::chrono::seconds(1));
  Peer local(test::kLocalPort);
  Reply late = Reply::Envelope(200);
  late.delay = std::chrono::seconds(2);
  local.On("POST", kNodeRemovePath, late);
  Status status = node.Remove(kRequest);
  ASSERT_FALSE(status);
  EXPECT_TRUE(
      status.error().text.starts_with("Post \"" + test::LoopbackUrl(test::kLocalPort) + kNodeRemovePath + "\": "))
      << status.error().text;
}

TEST(NodeService, ABodySlowerThanTheTimeOutIsTheReadFailure) {
  const NodeService node(std::chrono::seconds(1));
  Peer local(test::kLocalPort);
  // A good envelope padded with blanks, one byte every 100 ms: 5 s in all.
  Reply slow = Reply::Json(R"({"code":200,"data":[]})" + std::string(28, ' '));
  slow.byte_delay = std::chrono::milliseconds(100);
  local.On("POST", kNodeListPath, slow);
  auto list = node.List();
  ASSERT_FALSE(list);
  const std::string& text = list.error().text;
  // Headers arrive in time, so the failure is in reading the body. The checks only rule out the
  // transport prefix and the status error text.
  EXPECT_FALSE(text.empty());
  EXPECT_FALSE(text.starts_with("Post ")) << text;
  EXPECT_NE(text, "remote server exception");
}

}  // namespace
}  // namespace velk
