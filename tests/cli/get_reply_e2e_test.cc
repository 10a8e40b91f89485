// ctest-labels: threads
// `velk get` against file replies that must never pass for a whole file: odd
// lines in the head or after the body, compressed streams that stop short,
// lengths past 64 bits, a connection that goes quiet. An earlier copy stands
// at the target each time; only a whole file may replace it.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/compress.h"
#include "support/download_answers.h"
#include "support/gzip.h"
#include "support/paths.h"
#include "support/peer.h"
#include "support/raw_peer.h"
#include "support/repeated_body.h"
#include "support/run.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;
using test::RunResult;

constexpr int kCataloguePort = test::kOtherModelPort;
const std::vector<std::string> kChoice = {"get",     "-m", "yolov6l", "-p", "fp16", "-c",
                                          "qcs8550", "-b", "qnn2.23", "-d", "out"};
// Long enough for any hang that the fixes end to show as a failure.
constexpr std::chrono::seconds kRunLimit{VELK_STALL_SECONDS + 30};

// Everything up to the file: the local service reports a model endpoint of
// its own for the catalogue and the download URL, so that the built-in one,
// from which the file always comes, is the raw peer's alone.
struct Peers {
  Peer local{test::kLocalPort};
  Peer auth{test::kAuthPort};
  Peer catalogue{kCataloguePort};

  Peers() {
    local.On("GET", test::kEndpointPath,
             Reply::Envelope(200, R"({"auth_endpoint":")" + test::LoopbackUrl(test::kAuthPort) +
                                      R"(","model_endpoint":")" + catalogue.url() + "\"}"));
    local.On("GET", test::kAccountPath, Reply::Envelope(200, test::StoredAccount()));
    local.On("POST", test::kRenamePath, Reply::Envelope(200));
    auth.On("POST", test::kLoginPath, Reply::Envelope(200, R"({"access_token":"tok-1"})"));
    catalogue.On("GET", test::kModelListPath, Reply::Envelope(200, test::OneBuildCatalogue("yolov6l")));
    catalogue.On("POST", test::kDownloadUrlPath, Reply::Envelope(200, test::FileUrlData()));
  }
};

// Runs `velk get` into a directory that holds an earlier copy of the file.
struct GetRun {
  test::TempDir cwd;
  RunResult result;

  explicit GetRun(test::RunOptions options = {}) {
    std::filesystem::create_directories(cwd.path() + "/out");
    std::ofstream(cwd.path() + "/out/v6l.bin") << "good copy";
    options.cwd = cwd.path();
    options.timeout = kRunLimit;
    result = test::RunVelk(kChoice, options);
  }
  std::string File() const { return test::ReadFile(cwd.path() + "/out/v6l.bin"); }
  std::vector<std::string> Files() const { return test::Listing(cwd.path() + "/out"); }
};

void ExpectComplete(const GetRun& run, const std::string& body, const std::string& name) {
  EXPECT_EQ(run.result.status, 0) << name << "\n" << run.result.out;
  EXPECT_TRUE(run.result.out.ends_with("\nDownload complete!\n")) << name << "\n" << run.result.out;
  EXPECT_TRUE(run.File() == body) << name << ": " << run.File().size() << " bytes in place";
  EXPECT_EQ(run.Files(), std::vector<std::string>{"v6l.bin"}) << name;
}

// `shown` is what the failure's line starts with.
void ExpectFailed(const GetRun& run, const std::string& shown, const std::string& name) {
  EXPECT_EQ(run.result.status, 1) << name << "\n" << run.result.out;
  EXPECT_NE(run.result.out.find("\n" + shown), std::string::npos) << name << "\n" << run.result.out;
  EXPECT_EQ(run.result.out.find("Download complete!"), std::string::npos) << name << "\n" << run.result.out;
  EXPECT_TRUE(run.File() == "good copy") << name << ": " << run.File().size() << " bytes in place";
  EXPECT_EQ(run.Files(), std::vector<std::string>{"v6l.bin"}) << name;
}

std::string Hex(std::size_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%zx", n);
  return buf;
}

// A chunked reply of `body` in two chunks, then `trailer` lines.
std::string Chunked(const std::string& body, const std::string& trailer, const std::string& more_head = "") {
  const std::size_t half = body.size() / 2;
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + more_head +
         "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + Hex(half) + "\r\n" + body.substr(0, half) +
         "\r\n" + Hex(body.size() - half) + "\r\n" + body.substr(half) + "\r\n0\r\n" + trailer + "\r\n";
}

std::string Head(const std::string& fields) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + fields + "Connection: close\r\n\r\n";
}

const std::string kDownloadFailed = "Download failed. error:  ";

// A reply the file peer sends whole, and whether `velk get` must take it.
struct ReplyCase {
  std::string name;
  std::string response;
  bool complete;
};

// Each reply in turn from the file peer: a whole `body` in place, or the
// failure and the earlier copy kept.
void ExpectEach(const std::string& body, const std::vector<ReplyCase>& cases) {
  for (const ReplyCase& c : cases) {
    Peers peers;
    test::RawPeer file(test::kModelPort, c.response);
    GetRun run;
    if (c.complete) {
      ExpectComplete(run, body, c.name);
    } else {
      ExpectFailed(run, kDownloadFailed, c.name);
    }
  }
}

TEST(GetCommandFileReply, OnlyAnEmptyLineEndsTheHeadAndTrailersNeverTouchTheFile) {
  const std::string body = test::RandomBytes(50000);
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  const std::vector<ReplyCase> cases = {
      {"a trailer line of blanks", Chunked(body, "   \r\n"), true},
      {"a trailer line of blanks, a length stated too", Chunked(body, " \t \r\n", length), true},
      {"trailer fields around a line of blanks", Chunked(body, "X-Sum: 1\r\n  \r\nX-End: 2\r\n", length), true},
      {"a line of blanks inside the head", Head(length + "   \r\nX-After: 1\r\n") + body, true},
      {"a new head after the body began", Chunked(body, "HTTP/1.1 200 OK\r\n \r\n"), false},
  };
  ExpectEach(body, cases);
}

TEST(GetCommandFileReply, ALengthPast64BitsIsAFailedReply) {
  const std::string body = test::RandomBytes(1 << 20);
  for (const char* length : {"9223372036854775808", "18446744073709551616", "123456789012345678901234567890"}) {
    Peers peers;
    test::RawPeer file(test::kModelPort, Head(std::string("Content-Length: ") + length + "\r\n") + body);
    GetRun run;
    ExpectFailed(run, "Please check your network connection or configured domain name\n", length);
  }
}

TEST(GetCommandFileReply, ACompressedStreamThatStopsShortFails) {
  const std::string body = test::RandomBytes(20000) + std::string(100000, 'z');
  const std::string gz = test::Gzip(body);
  const std::string no_trailer = gz.substr(0, gz.size() - 8);  // neither CRC nor length
  const std::string half = gz.substr(0, gz.size() / 2);
  std::string bad_crc = gz;
  bad_crc[gz.size() - 8] ^= 0x55;
  auto stated = [](const std::string& data) { return "Content-Length: " + std::to_string(data.size()) + "\r\n"; };
  const std::string gzip = "Content-Encoding: gzip\r\n";
  const std::vector<ReplyCase> cases = {
      {"whole, its length stated", Head(gzip + stated(gz)) + gz, true},
      {"whole, chunked", Chunked(gz, "", gzip), true},
      {"whole, up to the close", Head(gzip) + gz, true},
      {"no trailer, its length stated", Head(gzip + stated(no_trailer)) + no_trailer, false},
      {"no trailer, chunked with a last chunk", Chunked(no_trailer, "", gzip), false},
      {"no trailer, up to the close", Head(gzip) + no_trailer, false},
      {"half, its length stated", Head(gzip + stated(half)) + half, false},
      {"half, up to the close", Head("Content-Encoding: GZIP\r\n") + half, false},
      {"a bad check value", Head(gzip + stated(bad_crc)) + bad_crc, false},
      {"bytes after its end", Chunked(gz + "extra", "", gzip), false},
      {"one byte after its end", Chunked(gz + "x", "", gzip), false},
      {"two bytes after its end", Head(gzip) + gz + "xy", false},
      {"three bytes after its end", Head(gzip + stated(gz + "\x1f\x8b\x08")) + gz + "\x1f\x8b\x08", false},
      {"four bytes after its end", Head(gzip) + gz + std::string(4, '\0'), false},
  };
  ExpectEach(body, cases);
}

// Well-formed compressed files of every kind, in pieces of every kind, are
// stored whole; stray bytes after a brotli stream are not.
TEST(GetCommandFileReply, EveryWellFormedCompressedFileIsStored) {
  const std::string body = test::RandomBytes(30000) + std::string(35536, 'z');  // 64 KiB
  const std::string br = test::Brotli(body);
  const std::string raw = test::RawDeflate(body);
  const std::string brotli = "Content-Encoding: br\r\n";
  const std::vector<ReplyCase> cases = {
      {"zstd of a multiple of 16 KiB", Head("Content-Encoding: zstd\r\n") + test::Zstd(body), true},
      {"raw deflate whose first piece is one byte",
       Head("Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n") + "1\r\n" + raw.substr(0, 1) + "\r\n" +
           Hex(raw.size() - 1) + "\r\n" + raw.substr(1) + "\r\n0\r\n\r\n",
       true},
      {"gzip of two members",
       Head("Content-Encoding: gzip\r\n") + test::Gzip(body.substr(0, 40000)) + test::Gzip(body.substr(40000)), true},
      {"brotli, one byte after its end", Head(brotli) + br + "x", false},
      {"brotli, two bytes after its end", Chunked(br + "xy", "", brotli), false},
      {"brotli, three bytes after its end", Head(brotli) + br + "xyz", false},
      {"brotli, four bytes after its end", Head(brotli) + br + std::string(4, '\0'), false},
  };
  ExpectEach(body, cases);
}

// A small reply of stacked codings whose inner layers hold 65 GiB of empty
// blocks fails as soon as they outgrow what they decode to. Unbounded, it
// kept velk busy for over two minutes before the file was stored.
TEST(GetCommandFileReply, StackedCodingsThatOnlyMakeWorkFail) {
  const std::string body = test::RandomBytes(1000);
  const std::string stacked = test::StackedEmptyBlocks(body, 3, std::uint64_t{13} << 30);
  Peers peers;
  test::RawPeer file(test::kModelPort, Head("Content-Encoding: deflate, deflate, deflate\r\n") + stacked);
  const auto start = std::chrono::steady_clock::now();
  GetRun run;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  ExpectFailed(run,
               kDownloadFailed +
                   "error while decoding the body: the stacked content encodings hold far more than they decode to\n",
               "after " + std::to_string(took.count()) + " s (unbounded: 134 s)");
}

// A transfer coding velk never asked for (it sends no TE) is refused before
// any of the body is kept: stored as it came it would be no model.
TEST(GetCommandFileReply, ATransferCodingOtherThanChunkedIsRefused) {
  const std::string body = test::RandomBytes(20000) + std::string(100000, 'z');
  const std::string gz = test::Gzip(body);
  auto chunks = [](const std::string& data) { return Hex(data.size()) + "\r\n" + data + "\r\n0\r\n\r\n"; };
  const std::string refused = kDownloadFailed + "unsupported transfer encoding: ";
  struct Case {
    std::string name;
    std::string response;
    std::string shown;  // empty for a complete download
  };
  for (const Case& c : std::vector<Case>{
           {"gzip, chunked", Head("Transfer-Encoding: gzip, chunked\r\n") + chunks(gz), refused + "\"gzip, chunked\""},
           {"gzip then chunked, two lines",
            Head("Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n") + chunks(gz),
            refused + "\"gzip, chunked\""},
           {"gzip up to the close", Head("Transfer-Encoding: gzip\r\n") + gz, refused + "\"gzip\""},
           {"identity up to the close", Head("Transfer-Encoding: identity\r\n") + body, refused + "\"identity\""},
           {"identity with a length", Head("Transfer-Encoding: identity\r\nContent-Length: 120000\r\n") + body,
            refused + "\"identity\""},
           {"chunked, chunked", Head("Transfer-Encoding: chunked, chunked\r\n") + chunks(chunks(body)),
            refused + "\"chunked, chunked\""},
           {"chunked in capitals", Head("Transfer-Encoding: CHUNKED\r\n") + chunks(body), ""},
       }) {
    Peers peers;
    test::RawPeer file(test::kModelPort, c.response);
    GetRun run;
    if (c.shown.empty()) {
      ExpectComplete(run, body, c.name);
    } else {
      ExpectFailed(run, c.shown + "\n", c.name);
    }
    for (std::string request : file.Requests()) {
      for (char& ch : request) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(request.find("\r\nte:"), std::string::npos) << request;
    }
  }
}

// Two different stated lengths leave the body's end unknown; one length
// stated again is still one length. A chunked body meets the length it
// states too, neither more nor less.
TEST(GetCommandFileReply, DifferingLengthsAreRefusedAndAChunkedBodyMeetsItsLength) {
  const std::string body = test::RandomBytes(100000);
  const std::string differing = kDownloadFailed + "differing Content-Length values ";
  struct Case {
    std::string name;
    std::string response;
    std::string shown;  // empty for a complete download
  };
  for (const Case& c : std::vector<Case>{
           {"two lines, the longer first", Head("Content-Length: 200000\r\nContent-Length: 100000\r\n") + body,
            differing + "\"200000\" and \"100000\""},
           {"two lines, the shorter first", Head("Content-Length: 100000\r\nContent-Length: 200000\r\n") + body,
            differing + "\"100000\" and \"200000\""},
           {"one line of two", Head("Content-Length: 100000, 200000\r\n") + body,
            differing + "\"100000\" and \"200000\""},
           {"one line of two, the same again", Head("Content-Length: 100000,100000, 200000\r\n") + body,
            differing + "\"100000\" and \"200000\""},
           {"one line, one length twice", Head("Content-Length: 100000, 100000\r\n") + body, ""},
           {"two lines, one length", Head("Content-Length: 100000\r\nContent-Length: 100000\r\n") + body, ""},
           {"chunked, stating more", Chunked(body, "", "Content-Length: 100001\r\n"),
            kDownloadFailed + "transfer closed with 1 bytes remaining to read"},
           {"chunked, stating less", Chunked(body, "", "Content-Length: 99999\r\n"),
            kDownloadFailed + "body longer than its stated length of 99999 bytes"},
           {"chunked, stating none", Chunked(body, ""), ""},
       }) {
    Peers peers;
    test::RawPeer file(test::kModelPort, c.response);
    GetRun run;
    if (c.shown.empty()) {
      ExpectComplete(run, body, c.name);
    } else {
      ExpectFailed(run, c.shown + "\n", c.name);
    }
  }
}

// A file reply that sends its head and part of the body, then nothing.
TEST(GetCommandFileReply, AConnectionThatGoesQuietFailsButASlowOneNever) {
  const std::string body = test::RandomBytes(30000);
  {
    Peers peers;
    test::RawPeer file(test::kModelPort, [&](int fd, const std::atomic<bool>& stopping) {
      if (test::SendAll(fd, Head("Content-Length: " + std::to_string(body.size()) + "\r\n") + body.substr(0, 10000))) {
        test::HoldUntilGone(fd, stopping);
      }
    });
    GetRun run;
    ExpectFailed(run, kDownloadFailed, "quiet after part of the body");
  }
  {
    // A byte every third of the stall limit: slow, but never quiet that long.
    Peers peers;
    const std::string slow_body = "0123456";
    test::RawPeer file(test::kModelPort, [&](int fd, const std::atomic<bool>& stopping) {
      if (!test::SendAll(fd, Head("Content-Length: " + std::to_string(slow_body.size()) + "\r\n"))) return;
      for (char c : slow_body) {
        for (int i = 0; i < VELK_STALL_SECONDS * 1000 / 3 / 20 && !stopping; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!test::SendAll(fd, std::string(1, c))) return;
      }
    });
    GetRun run;
    ExpectComplete(run, slow_body, "slow but moving");
  }
}

// The local service keeps its own rules: its move may take longer than the
// remote service may stay quiet.
TEST(GetCommandFileReply, TheLocalServiceMayTakeItsTime) {
  Peers peers;
  Reply slow_rename = Reply::Envelope(200);
  slow_rename.delay = std::chrono::seconds(VELK_STALL_SECONDS + 1);
  peers.local.On("POST", test::kRenamePath, slow_rename);
  test::RawPeer file(test::kModelPort, Head("Content-Length: 4\r\n") + "data");
  test::TempDir home, cwd;
  RunResult r = test::RunVelk({"get", "-m", "yolov6l", "-p", "fp16", "-c", "qcs8550", "-b", "qnn2.23"},
                              {.env = {{"HOME", home.path()}}, .cwd = cwd.path(), .timeout = kRunLimit});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nDownload complete!\n")) << r.out;
  EXPECT_EQ(peers.local.Requests("POST", test::kRenamePath).size(), 1u);
}

}  // namespace
}  // namespace velk
