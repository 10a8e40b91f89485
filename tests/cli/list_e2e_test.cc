// The list command of the built binary against loopback peers: the table
// byte for byte, the errors, the exit status and the request made.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/compress.h"
#include "support/gzip.h"
#include "support/paths.h"
#include "support/peer.h"
#include "support/raw_peer.h"
#include "support/repeated_body.h"
#include "support/run.h"
#include "util/http/client.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;
using test::RunVelk;

using test::kEndpointPath;
using test::kModelListPath;

// One build of a model: the three cells the list prints beside the model name.
struct Build {
  std::string precision, soc, backend;
};

// Builds one catalogue entry as JSON, with each build as an element of performance_reference_info;
// the other fields hold fixed values that never reach the table.
std::string Model(const std::string& name, const std::vector<Build>& builds) {
  std::string entries;
  for (const Build& b : builds) {
    // A comma goes only between entries, so an empty builds vector gives an empty array.
    entries += (entries.empty() ? "" : ",") + std::string(R"({"backend_id":1,"backend_name":")") + b.backend +
               R"(","device_name":"board","download_count":null,"performance_reference_id":7,"precision_name":")" +
               b.precision + R"(","soc_name":")" + b.soc + R"(","view_count":3})";
  }
  return R"({"id":1,"model_name":")" + name + R"(","developing":false,"performance_reference_info":[)" + entries + "]}";
}

// Wraps the entries in one successful envelope, with pages 1 and total equal to the number of
// models.
Reply Page(const std::vector<std::string>& models) {
  std::string list;
  for (const auto& m : models) list += (list.empty() ? "" : ",") + m;
  return Reply::Envelope(200,
                         R"({"pages":1,"total":)" + std::to_string(models.size()) + R"(,"models":[)" + list + "]}");
}

// The table with no rows: each column is its heading plus two blanks, and the last heading has no
// padding after it.
const std::string kHeadingOnly = "Model  Precision  Chipset  Backend\n"
                                 "-----  ---------  -------  -------\n";

// Widths come from the longest cell plus two: "YOLOv6l" is 7, so Model takes 9; "Qualcomm QCS8550"
// is 16, so Chipset takes 18. The whole catalogue is asked for in one request, index 1 with limit
// 10000.
TEST(ListCommand, TheWorkedExampleByteForByte) {
  Peer models(test::kModelPort);
  models.On("GET", kModelListPath, Page({Model("YOLOv6l", {{"FP16", "Qualcomm QCS8550", "QNN2.23"}})}));
  auto got = RunVelk({"list"});
  EXPECT_EQ(got.out, "Model    Precision  Chipset           Backend\n"
                     "-----    ---------  -------           -------\n"
                     "YOLOv6l  FP16       Qualcomm QCS8550  QNN2.23\n");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 0);
  auto seen = models.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].query, "index=1&limit=10000");
}

// The local service names the model endpoint, so the request goes to the second peer rather than
// the built-in port.
TEST(ListCommand, EveryBuildOfEveryModelInOrder) {
  Peer local(test::kLocalPort);
  Peer models(test::kSecondPeerPort);
  local.On("GET", kEndpointPath,
           Reply::Envelope(200, R"({"auth_endpoint":"http://127.0.0.1:1","model_endpoint":")" + models.url() + "\"}"));
  models.On("GET", kModelListPath,
            Page({Model("yolo", {{"INT8", "Qualcomm QCS6490", "QNN2.26"}, {"W8A16", "Rockchip RK3588", ""}}),
                  Model("no-builds", {}), Model("a-much-longer-model-name", {{"", "", "SNPE2.18"}})}));
  // Only the first word after list becomes the filter; the rest are dropped.
  auto got = RunVelk({"list", "yolo", "ignored", "words"});
  // A model with no builds gives no row. Empty cells are still padded: the empty backend leaves
  // "Rockchip RK3588" padded to 18, and the empty precision and chipset leave blanks before
  // SNPE2.18. The first column is 24 plus two, 26.
  EXPECT_EQ(got.out, "Model                     Precision  Chipset           Backend\n"
                     "-----                     ---------  -------           -------\n"
                     "yolo                      INT8       Qualcomm QCS6490  QNN2.26\n"
                     "yolo                      W8A16      Rockchip RK3588   \n"
                     "a-much-longer-model-name                               SNPE2.18\n");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 0);
  auto seen = models.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].query, "index=1&limit=10000&model_name=yolo");
}

TEST(ListCommand, NothingToListGivesTheHeadingAlone) {
  // Four replies with no rows to show: an empty page, models without builds, an envelope without
  // data, and an HTTP 200 whose body carries code 500. Each prints only the heading and exits 0.
  for (const Reply& reply : {Page({}), Page({Model("a", {}), Model("b", {})}), Reply::Envelope(200),
                             Reply::Json(R"({"code":500,"message":"{\"en\":\"nope\"}"})")}) {
    Peer models(test::kModelPort);
    models.On("GET", kModelListPath, reply);
    auto got = RunVelk({"list", ""});
    EXPECT_EQ(got.out, kHeadingOnly) << reply.body;
    EXPECT_EQ(got.err, "") << reply.body;
    EXPECT_EQ(got.status, 0) << reply.body;
    ASSERT_EQ(models.Requests().size(), 1u);
    EXPECT_EQ(models.Requests()[0].query, "index=1&limit=10000") << "an empty name is no filter";
  }
}

// A good body under HTTP 404 or 500 still fails, and a data field that is an array instead of an
// object gives the decode message. Errors go to standard output, not standard error, with status
// 1.
TEST(ListCommand, AFailedQueryPrintsItsErrorAndExits1) {
  const std::string good = "{\"code\":200,\"data\":{\"models\":[" + Model("m", {{"p", "s", "b"}}) + "]}}";
  struct Case {
    Reply reply;
    std::string out;
  };
  for (const Case& c : std::vector<Case>{
           {Reply::Json(good, 404), "Unable to retrieve model list\n"},
           {Reply::Json(good, 500), "Unable to retrieve model list\n"},
           {Reply::Json("{\"code\":200,\"data\":[" + Model("m", {}) + "]}"), "cannot decode list into object\n"},
       }) {
    Peer models(test::kModelPort);
    models.On("GET", kModelListPath, c.reply);
    auto got = RunVelk({"list"});
    EXPECT_EQ(got.out, c.out) << c.reply.body;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 1);
  }
}

// Replies read whole into memory: one that grows past any real catalogue,
// one whose compressed stream stops short of its end, and a service that
// never answers; each is a failed query, never a crash or a hang.
TEST(ListCommand, RepliesWithoutABoundOrAnEndFail) {
  const std::string list_failed = "Unable to retrieve model list\n";
  const std::string gz_page =
      test::Gzip("{\"code\":200,\"data\":{\"models\":[" + Model("m", {{"p", "s", "b"}}) + "]}}");
  // A gzip stream ends with 8 bytes of trailer, so dropping them leaves the data complete but the
  // stream unfinished.
  const std::string cut_page = gz_page.substr(0, gz_page.size() - 8);  // all the JSON, no CRC and length
  // Past the cap through an emulator takes minutes: the big rows run natively.
  const bool emulated = std::getenv("VELK_TEST_EMULATOR") != nullptr;
  std::string bomb;
  if (!emulated) {
    // 2 GiB of zeros that compress to under 3 MiB, far past the in-memory cap on a reply.
    bomb = test::GzipZeros(std::size_t{2} << 30);
    ASSERT_LT(bomb.size(), std::size_t{3} << 20);
  }
  // No Content-Length and Connection close, so the body ends only when the peer closes the socket.
  auto head = [](const std::string& fields) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + fields + "Connection: close\r\n\r\n";
  };
  // A whole page under three deflate layers, the outer two of which undo to
  // 65 GiB of empty blocks: 121 kB on the wire. Unbounded, it kept velk busy
  // for over two minutes before the table came.
  const std::string stacked =
      test::StackedEmptyBlocks("{\"code\":200,\"data\":{\"models\":[]}}", 3, std::uint64_t{13} << 30);
  ASSERT_LT(stacked.size(), std::size_t{200} << 10);
  struct Case {
    std::string name;
    test::RawPeer::Respond respond;
    std::string out;
    // Marks rows that decode or send more than the cap; they are skipped under an emulator.
    bool past_the_cap = false;
  };
  for (const Case& c : std::vector<Case>{
           {"2 MB of gzip that inflate to 2 GiB",
            [&](int fd, const std::atomic<bool>&) { test::SendAll(fd, head("Content-Encoding: gzip\r\n") + bomb); },
            list_failed, true},
           {"121 kB of stacked deflate whose inner layers hold 65 GiB of empty blocks (unbounded: 134 s)",
            [&](int fd, const std::atomic<bool>&) {
              test::SendAll(fd, head("Content-Encoding: deflate, deflate, deflate\r\n") + stacked);
            },
            list_failed},
           {"an endless body",
            [&](int fd, const std::atomic<bool>&stopping) {
              const std::string zeros(1 << 16, '0');
              if (!test::SendAll(fd, head(""))) return;
              // Keeps sending until the peer is told to stop or a send fails, so the body has no
              // end of its own.
              while (!stopping && test::SendAll(fd, zeros)) {
              }
            },
            list_failed, true},
           {"a gzip stream without its end",
            [&](int fd, const std::atomic<bool>&) {
              test::SendAll(
                  fd, head("Content-Encoding: gzip\r\nContent-Length: " + std::to_string(cut_page.size()) + "\r\n") +
                          cut_page);
            },
            list_failed},
           {"no answer at all", [](int fd, const std::atomic<bool>&stopping) { test::HoldUntilGone(fd, stopping); },
            "Please check your network connection or configured domain name\n"},
       }) {
    if (c.past_the_cap && emulated) continue;
    test::RawPeer models(test::kModelPort, c.respond);
    const auto start = std::chrono::steady_clock::now();
    // The time taken is only reported in failure messages; each case must still end with status 1.
    auto got = RunVelk({"list"}, {.timeout = std::chrono::seconds(VELK_STALL_SECONDS + 30)});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got.out, c.out) << c.name << ", after " << took.count() << " s";
    EXPECT_EQ(got.err, "") << c.name;
    EXPECT_EQ(got.status, 1) << c.name << ", after " << took.count() << " s";
  }
}

// The cap on a reply read whole counts decoded bytes: a gzip reply that
// decodes to exactly 256 MiB is read, one byte more is refused.
TEST(ListCommand, ADecodedReplyUpToTheCapIsRead) {
  if (std::getenv("VELK_TEST_EMULATOR")) GTEST_SKIP() << "decoding 256 MiB twice takes minutes under an emulator";
  const std::string page = "{\"code\":200,\"data\":{\"models\":[" + Model("m", {{"p", "s", "b"}}) + "]}}";
  // Checks both sides of the cap: exactly the cap is read, one byte more is refused.
  for (std::uint64_t size : {std::uint64_t{http::kMaxMemoryBodyBytes}, std::uint64_t{http::kMaxMemoryBodyBytes} + 1}) {
    const bool read = size <= http::kMaxMemoryBodyBytes;
    // The page is padded with blanks, which JSON allows around its tokens, so the body still
    // parses at the full size.
    const std::string gz = test::GzipPadded(page, ' ', size);
    ASSERT_LT(gz.size(), std::size_t{1} << 20);
    test::RawPeer models(test::kModelPort, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: "
                                           "gzip\r\nConnection: close\r\n\r\n" +
                                               gz);
    auto got = RunVelk({"list"}, {.timeout = std::chrono::seconds(VELK_STALL_SECONDS + 60)});
    // Heading widths win here: "m" is narrower than "Model", so Model keeps its width of 7.
    EXPECT_EQ(got.out, read ? "Model  Precision  Chipset  Backend\n"
                              "-----  ---------  -------  -------\n"
                              "m      p          s        b\n"
                            : "Unable to retrieve model list\n")
        << size;
    EXPECT_EQ(got.err, "") << size;
    EXPECT_EQ(got.status, read ? 0 : 1) << size;
  }
}

// A number where a boolean belongs fails the whole reply, not one row: no heading is printed, only
// the message.
TEST(ListCommand, ABadDataFieldFailsTheWholeList) {
  Peer models(test::kModelPort);
  models.On("GET", kModelListPath, Reply::Envelope(200, R"({"models":[{"model_name":"m","developing":1}]})"));
  auto got = RunVelk({"list"});
  EXPECT_TRUE(got.out.starts_with("cannot decode number into boolean")) << got.out;
  EXPECT_EQ(got.out.find("Model"), std::string::npos);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 1);
}

TEST(ListCommand, NoModelEndpointToReachIsANetworkError) {
  const std::string network = "Please check your network connection or configured domain name\n";
  {
    // Nothing listening at all: the built-in pair is used and refused.
    auto got = RunVelk({"list"});
    EXPECT_EQ(got.out, network);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 1);
  }
  // Both an unreachable endpoint and an empty one are used as named; the built-in peer, though it
  // would answer, gets no request.
  for (const std::string endpoint : {"http://127.0.0.1:1", ""}) {
    Peer local(test::kLocalPort);
    Peer builtin(test::kModelPort);
    builtin.On("GET", kModelListPath, Page({}));
    local.On("GET", kEndpointPath,
             Reply::Envelope(200, R"({"auth_endpoint":"","model_endpoint":")" + endpoint + "\"}"));
    auto got = RunVelk({"list"});
    EXPECT_EQ(got.out, network) << endpoint;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 1);
    EXPECT_TRUE(builtin.Requests().empty());
  }
}

// Width counts characters: the widest name sets the column at 8 characters plus two, so it is
// followed by exactly two blanks though it holds more bytes than characters.
TEST(ListCommand, WidthsCountCharactersNotBytes) {
  Peer models(test::kModelPort);
  models.On("GET", kModelListPath,
            Page({Model("\xE6\xA8\xA1\xE5\x9E\x8B", {{"FP16", "Qualcomm QCS8550", "QNN2.23"}}),
                  Model("Caf\xC3\xA9-Net", {{"INT8", "\xC3\x9C", "b"}})}));
  auto got = RunVelk({"list"});
  EXPECT_EQ(got.out, "Model     Precision  Chipset           Backend\n"
                     "-----     ---------  -------           -------\n"
                     "\xE6\xA8\xA1\xE5\x9E\x8B        FP16       Qualcomm QCS8550  QNN2.23\n"
                     "Caf\xC3\xA9-Net  INT8       \xC3\x9C                 b\n");
  EXPECT_EQ(got.status, 0);
}

// The name stays one query value: the ampersand, equals sign and blank are percent-escaped, so it
// cannot add a second limit.
TEST(ListCommand, TheNameIsSentAsOneEscapedParameter) {
  Peer models(test::kModelPort);
  models.On("GET", kModelListPath, Page({}));
  auto got = RunVelk({"list", "a&limit=1 b"});
  EXPECT_EQ(got.out, kHeadingOnly);
  ASSERT_EQ(models.Requests().size(), 1u);
  EXPECT_EQ(models.Requests()[0].query, "index=1&limit=10000&model_name=a%26limit%3D1%20b");
}

// Replies that only the generic reading takes print the table it reads:
// rows already taken from a models list that a later one replaces are
// dropped, and an invalid byte reads as U+FFFD, one character wide.
TEST(ListCommand, RepliesLeftToTheGenericReadingPrintItsTable) {
  const std::string first = Model("first", {{"FP16", "c1", "b1"}, {"INT8", "c2", "b2"}});
  const std::string second = Model("second", {{"W8A16", "chip", "bk"}});
  struct Case {
    std::string body;
    std::string out;
  };
  for (const Case& c : std::vector<Case>{
           {"{\"code\":200,\"data\":{\"models\":[" + first + "],\"models\":[" + second + "]}}",
            "Model   Precision  Chipset  Backend\n"
            "-----   ---------  -------  -------\n"
            "second  W8A16      chip     bk\n"},
           {"{\"code\":200,\"data\":{\"models\":[" + Model("caf\xff", {{"p", "s", "b"}}) + "]}}",
            "Model  Precision  Chipset  Backend\n"
            "-----  ---------  -------  -------\n"
            "caf\xEF\xBF\xBD   p          s        b\n"},
           {"\xEF\xBB\xBF{\"code\":200,\"data\":{\"models\":[" + second + "]}}", "Model   Precision  Chipset  Backend\n"
                                                                                 "-----   ---------  -------  -------\n"
                                                                                 "second  W8A16      chip     bk\n"},
       }) {
    Peer models(test::kModelPort);
    models.On("GET", kModelListPath, Reply::Json(c.body));
    auto got = RunVelk({"list"});
    EXPECT_EQ(got.out, c.out) << c.body;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
  }
}

}  // namespace
}  // namespace velk
