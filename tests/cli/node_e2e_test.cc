/*
 * Runs the velk binary's node command against a local Peer on test::kLocalPort and checks its
 * standard output, standard error, exit status and the POSTs the peer records. Dispatch is
 * table-driven: each case gives the arguments, the one path and JSON body expected (or none), the
 * exact output and the status. Read together, the cases show this precedence: enable or disable
 * first, then list, then delete, then reconnect, and otherwise register, which needs a key and
 * then a host. Every case and action builds its own Peer, so recorded requests never carry over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/node.h"
#include "service/envelope.h"
#include "support/paths.h"
#include "support/peer.h"
#include "support/raw_peer.h"
#include "support/run.h"

namespace velk {
namespace {

using test::kNodeListPath;
using test::kNodeReconnectPath;
using test::kNodeRefreshEnablePath;
using test::kNodeRegisterPath;
using test::kNodeRemovePath;
using test::Peer;
using test::Reply;
using test::RunVelk;

// The five node endpoints. AcceptAll answers each with a 200 envelope, so whichever path a case
// picks gets a reply, and a wrong choice shows up only as a wrong target.
const std::vector<std::string> kPaths = {kNodeRegisterPath, kNodeRemovePath, kNodeReconnectPath, kNodeRefreshEnablePath,
                                         kNodeListPath};

// Brackets every argument so that empty or blank arguments show in failure messages; for example
// {"node","-u"," "} prints as "[node][-u][ ]".
std::string Join(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += "[" + a + "]";
  return out;
}

// A local service that accepts every node request.
void AcceptAll(Peer& local) {
  for (const auto& path : kPaths) local.On("POST", path, Reply::Envelope(200));
}

// One dispatch case: out is the exact standard output and status is the expected exit code.
// Standard error is always expected to be empty.
struct DispatchCase {
  std::vector<std::string> args;
  std::string path;  // the one request expected; empty for none
  std::string body;  // its body
  std::string out;
  int status;
};

TEST(NodeCommand, DispatchSendsOneRequestChosenByTheFlags) {
  // Bodies the command builds from its flags: nodeType defaults to 1, an absent host or key is
  // sent as "", and enable is "" unless -e or -n picked refresh-enable.
  const std::string plain = R"({"host":"h","nodeType":1,"key":"k","enable":""})";
  const std::string bare_true = R"({"host":"","nodeType":1,"key":"","enable":"true"})";
  const std::string bare_false = R"({"host":"","nodeType":1,"key":"","enable":"false"})";
  const std::string bare = R"({"host":"","nodeType":1,"key":"","enable":""})";
  // Register prints a success line, but enable, disable, delete and reconnect print nothing.
  // "help" and trailing words are taken as ignored arguments, so "node help" still fails on the
  // missing key. "-e=false --disable=0" sets both switches off, so that case falls through to
  // register. The type flag reads hex (0x10 is 16), a leading 0 as octal (010 is 8), underscores
  // (1_000 is 1000) and negatives.
  const std::vector<DispatchCase> cases = {
      // Register: the key is checked before the host.
      {{"node"}, "", "", "key is required\n", 1},
      {{"node", "-k", "k"}, "", "", "host is required\n", 1},
      {{"node", "-u", "h"}, "", "", "key is required\n", 1},
      {{"node", "help"}, "", "", "key is required\n", 1},
      {{"node", "--host", "h", "--key", ""}, "", "", "key is required\n", 1},
      {{"node", "--host", "", "--key", "k"}, "", "", "host is required\n", 1},
      {{"node", "--host", "h", "--key", "k"}, kNodeRegisterPath, plain, "register successfully.\n", 0},
      {{"node", "-u", "h", "-k", "k", "ignored", "words"}, kNodeRegisterPath, plain, "register successfully.\n", 0},
      {{"node", "-u", " ", "-k", " "},
       kNodeRegisterPath,
       R"({"host":" ","nodeType":1,"key":" ","enable":""})",
       "register successfully.\n",
       0},
      {{"node", "-e=false", "--disable=0", "-u", "h", "-k", "k"},
       kNodeRegisterPath,
       plain,
       "register successfully.\n",
       0},
      // The type flag.
      {{"node", "-u", "h", "-k", "k", "-t", "7"},
       kNodeRegisterPath,
       R"({"host":"h","nodeType":7,"key":"k","enable":""})",
       "register successfully.\n",
       0},
      {{"node", "-u", "h", "-k", "k", "--type", "0x10"},
       kNodeRegisterPath,
       R"({"host":"h","nodeType":16,"key":"k","enable":""})",
       "register successfully.\n",
       0},
      {{"node", "-u", "h", "-k", "k", "--type=-3"},
       kNodeRegisterPath,
       R"({"host":"h","nodeType":-3,"key":"k","enable":""})",
       "register successfully.\n",
       0},
      {{"node", "-u", "h", "-k", "k", "-t", "0"},
       kNodeRegisterPath,
       R"({"host":"h","nodeType":0,"key":"k","enable":""})",
       "register successfully.\n",
       0},
      {{"node", "-u", "h", "-k", "k", "-t", "010"},
       kNodeRegisterPath,
       R"({"host":"h","nodeType":8,"key":"k","enable":""})",
       "register successfully.\n",
       0},
      {{"node", "-u", "h", "-k", "k", "-t", "1_000"},
       kNodeRegisterPath,
       R"({"host":"h","nodeType":1000,"key":"k","enable":""})",
       "register successfully.\n",
       0},
      // Enable and disable win over everything; both together enable.
      {{"node", "-e"}, kNodeRefreshEnablePath, bare_true, "", 0},
      {{"node", "-n"}, kNodeRefreshEnablePath, bare_false, "", 0},
      {{"node", "--enable", "--disable"}, kNodeRefreshEnablePath, bare_true, "", 0},
      {{"node", "--enable=false", "-n"}, kNodeRefreshEnablePath, bare_false, "", 0},
      {{"node", "-e", "-l", "-d", "-r"}, kNodeRefreshEnablePath, bare_true, "", 0},
      {{"node", "-n", "-l"}, kNodeRefreshEnablePath, bare_false, "", 0},
      {{"node", "-n", "-d", "-u", "h", "-k", "k", "-t", "3"},
       kNodeRefreshEnablePath,
       R"({"host":"h","nodeType":3,"key":"k","enable":"false"})",
       "",
       0},
      // List next: it sends no record.
      {{"node", "-l"}, kNodeListPath, "", "no information\n", 0},
      {{"node", "-l", "-d"}, kNodeListPath, "", "no information\n", 0},
      {{"node", "-l", "-r", "-u", "h", "-k", "k"}, kNodeListPath, "", "no information\n", 0},
      // Delete before reconnect; neither needs host or key.
      {{"node", "-d"}, kNodeRemovePath, bare, "", 0},
      {{"node", "-d", "-r"}, kNodeRemovePath, bare, "", 0},
      {{"node", "--delete", "-u", "h", "-k", "k"}, kNodeRemovePath, plain, "", 0},
      {{"node", "-r"}, kNodeReconnectPath, bare, "", 0},
      {{"node", "--reconnect", "-u", "h"},
       kNodeReconnectPath,
       R"({"host":"h","nodeType":1,"key":"","enable":""})",
       "",
       0},
  };
  // A new Peer for each case keeps one case's recorded requests out of the next case's count.
  for (const auto& c : cases) {
    Peer local(test::kLocalPort);
    AcceptAll(local);
    auto run = RunVelk(c.args);
    EXPECT_EQ(run.out, c.out) << Join(c.args);
    EXPECT_EQ(run.err, "") << Join(c.args);
    EXPECT_EQ(run.status, c.status) << Join(c.args);
    auto seen = local.Requests();
    // An empty path means the command failed before sending anything, so there is no request whose
    // fields could be checked.
    if (c.path.empty()) {
      EXPECT_TRUE(seen.empty()) << Join(c.args);
      continue;
    }
    // ASSERT ends the test here when the count is wrong, so seen[0] below is never read out of
    // range.
    ASSERT_EQ(seen.size(), 1u) << Join(c.args);
    EXPECT_EQ(seen[0].method, "POST") << Join(c.args);
    EXPECT_EQ(seen[0].target, c.path) << Join(c.args);
    EXPECT_EQ(seen[0].body, c.body) << Join(c.args);
    EXPECT_EQ(seen[0].Header("Content-Type"), "application/json") << Join(c.args);
  }
}

// Both the --help flag and the help subcommand print the help text and exit 0. Even with a host
// and key given, no success line appears and no request reaches the peer.
TEST(NodeCommand, HelpRequestsDoNotRunTheHandler) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"node", "--help", "-u", "h", "-k", "k"}, std::vector<std::string>{"help", "node"}}) {
    Peer local(test::kLocalPort);
    AcceptAll(local);
    auto run = RunVelk(args);
    EXPECT_TRUE(run.out.starts_with("Norvex model management node operation\n")) << run.out;
    EXPECT_EQ(run.out.find("register successfully."), std::string::npos) << run.out;
    EXPECT_EQ(run.status, 0) << Join(args);
    EXPECT_TRUE(local.Requests().empty()) << Join(args);
  }
}

TEST(NodeCommand, HostAndKeyTravelExactlyAsTypedInTheBodyOnly) {
  Peer local(test::kLocalPort);
  AcceptAll(local);
  auto run = RunVelk({"node", "-u", " a \"b\" <c>&d ", "-k", "ключ 鍵\\ '\t'"});
  EXPECT_EQ(run.out, "register successfully.\n");
  EXPECT_EQ(run.status, 0);
  auto seen = local.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body,
            R"({"host":" a \"b\" \u003cc\u003e\u0026d ","nodeType":1,"key":"ключ 鍵\\ '\t'","enable":""})");
  EXPECT_EQ(seen[0].target, kNodeRegisterPath);
  for (const auto& [name, value] : seen[0].headers) {
    EXPECT_EQ(value.find("ключ"), std::string::npos) << name;
    EXPECT_EQ(value.find("<c>"), std::string::npos) << name;
  }
}

// RawPeer answers with a fixed raw HTTP reply and records each request as raw text. This lets the
// test see the key header even when its value is empty, with or without the blank after the colon.
TEST(NodeCommand, TheKeyHeaderIsSentEmpty) {
  const std::string ok = R"({"code":200})";
  // Content-Length is taken from ok.size(), which is 12 bytes for {"code":200}. Connection: close
  // marks where the reply ends.
  test::RawPeer local(test::kLocalPort, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(ok.size()) +
                                            "\r\nConnection: close\r\n\r\n" + ok);
  auto run = RunVelk({"node", "-u", "h", "-k", "secret"});
  EXPECT_EQ(run.out, "register successfully.\n");
  auto seen = local.Requests();
  ASSERT_EQ(seen.size(), 1u);
  const std::string& request = seen[0];
  bool empty_header = request.find("\r\nNorvexkey:\r\n") != std::string::npos ||
                      request.find("\r\nNorvexkey: \r\n") != std::string::npos;
  EXPECT_TRUE(empty_header) << request;
  // The key is in the body, nowhere in the head.
  EXPECT_EQ(request.substr(0, request.find("\r\n\r\n")).find("secret"), std::string::npos) << request;
}

// One list reply case: data goes into the envelope's "data" field, and out is the whole expected
// standard output.
struct ListCase {
  std::string data;  // raw JSON for "data"; empty for none
  std::string out;
};

// Empty, null and [] data all print "no information". A null element prints as an empty endpoint
// with false, false, and a missing field prints as false. The table ends with an extra blank line.
// Column width follows byte length: "节点节点" is 12 bytes, so the column is 12 wide; "\"q\" <x>" is 7
// bytes and gets 12 - 7 + 1 = 6 blanks. The list request carries an empty body with Content-Length
// 0.
TEST(NodeCommand, ListPrintsTheTableOrNoInformation) {
  const std::vector<ListCase> cases = {
      {"", "no information\n"},
      {"null", "no information\n"},
      {"[]", "no information\n"},
      {R"([{"endpoint":"10.0.0.1","connect":true,"enable":false},{"endpoint":"","connect":false,"enable":true},null])",
       "+----------+---------+--------+\n"
       "| endpoint | connect | enable |\n"
       "+----------+---------+--------+\n"
       "| 10.0.0.1 | true    | false  |\n"
       "|          | false   | true   |\n"
       "|          | false   | false  |\n"
       "+----------+---------+--------+\n"
       "\n"},
      {R"([{"endpoint":"ws://10.0.0.1:8080/x","connect":true,"enable":true},{"endpoint":"a","connect":false}])",
       "+----------------------+---------+--------+\n"
       "| endpoint             | connect | enable |\n"
       "+----------------------+---------+--------+\n"
       "| ws://10.0.0.1:8080/x | true    | true   |\n"
       "| a                    | false   | false  |\n"
       "+----------------------+---------+--------+\n"
       "\n"},
      {R"([{"endpoint":"节点节点","connect":true,"enable":true},{"endpoint":"\"q\" <x>","enable":true}])",
       "+--------------+---------+--------+\n"
       "| endpoint     | connect | enable |\n"
       "+--------------+---------+--------+\n"
       "| 节点节点     | true    | true   |\n"
       "| \"q\" <x>      | false   | true   |\n"
       "+--------------+---------+--------+\n"
       "\n"},
  };
  for (const auto& c : cases) {
    Peer local(test::kLocalPort);
    local.On("POST", kNodeListPath, Reply::Envelope(200, c.data));
    auto run = RunVelk({"node", "--list"});
    EXPECT_EQ(run.out, c.out) << c.data;
    EXPECT_EQ(run.err, "") << c.data;
    EXPECT_EQ(run.status, 0) << c.data;
    auto seen = local.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, "");
    EXPECT_EQ(seen[0].Header("Content-Length"), "0");
  }
}

// Pairs a command line with the path it must post to. kActions covers every dispatch branch, and
// both -e and -n go to refresh-enable.
struct Action {
  std::vector<std::string> args;
  std::string path;
};

const std::vector<Action> kActions = {
    {{"node", "-u", "h", "-k", "k"}, kNodeRegisterPath},
    {{"node", "-d"}, kNodeRemovePath},
    {{"node", "-r"}, kNodeReconnectPath},
    {{"node", "-e"}, kNodeRefreshEnablePath},
    {{"node", "-n"}, kNodeRefreshEnablePath},
    {{"node", "-l"}, kNodeListPath},
};

// No Peer is started, so every action's connection fails. Output is a single line that starts with
// Post "<loopback URL><path>": followed by the transport error, and the exit status is 1.
TEST(NodeCommand, NoServicePrintsTheTransportErrorAndFails) {
  for (const auto& action : kActions) {
    auto run = RunVelk(action.args);
    EXPECT_TRUE(run.out.starts_with("Post \"" + test::LoopbackUrl(test::kLocalPort) + action.path + "\": ")) << run.out;
    EXPECT_TRUE(run.out.ends_with("\n")) << run.out;
    // The first newline is the last character, so the error takes exactly one line.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1) << Join(action.args);
  }
}

// A reply the peer sends, paired with the exact standard output expected for it.
struct FailureCase {
  Reply reply;
  std::string out;
};

// An HTTP status other than 200 (here 500 and 201) prints "remote server exception" even when the
// body's code is 200. With code 400, a msg that holds JSON with an "en" field prints that field,
// and plain msg text prints as it is. A JSON msg without "en", or no msg at all, prints an empty
// line. An unparseable body prints ReadEnvelope's own error text. Every reply is tried on every
// action, each with a fresh Peer.
TEST(NodeCommand, FailedRepliesPrintTheirErrorAndExit1) {
  const std::vector<FailureCase> cases = {
      {Reply::Json(R"({"code":200})", 500), "remote server exception\n"},
      {Reply::Json(R"({"code":200})", 201), "remote server exception\n"},
      {Reply::Json(R"({"code":400,"msg":"{\"zh\":\"z\",\"en\":\"node not found\"}"})"), "node not found\n"},
      {Reply::Json(R"({"code":400,"msg":"plain words"})"), "plain words\n"},
      {Reply::Json(R"({"code":400,"msg":"{\"zh\":\"z\"}"})"), "\n"},
      {Reply::Json(R"({"code":400})"), "\n"},
      {Reply::Json("not json"), ReadEnvelope("not json").error().text + "\n"},
  };
  for (const auto& c : cases) {
    for (const auto& action : kActions) {
      Peer local(test::kLocalPort);
      local.On("POST", action.path, c.reply);
      auto run = RunVelk(action.args);
      EXPECT_EQ(run.out, c.out) << Join(action.args) << " " << c.reply.body;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, 1) << Join(action.args) << " " << c.reply.body;
    }
  }
}

// The data is one object, not an array. The expected text comes from DecodeData on the same
// envelope, so the test follows that function's wording instead of a copied string.
TEST(NodeCommand, ListDataThatIsNoListIsAnError) {
  Peer local(test::kLocalPort);
  const std::string data = R"({"endpoint":"a","connect":true,"enable":true})";
  local.On("POST", kNodeListPath, Reply::Envelope(200, data));
  auto envelope = ReadEnvelope("{\"code\":200,\"data\":" + data + "}");
  ASSERT_TRUE(envelope);
  auto expected = DecodeData<std::vector<NodeIntegrateInfo>>(*envelope);
  ASSERT_FALSE(expected);
  auto run = RunVelk({"node", "-l"});
  EXPECT_EQ(run.out, expected.error().text + "\n");
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace velk
