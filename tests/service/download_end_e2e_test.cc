// ctest-labels: threads
// How a file download over TLS and HTTP/2 proves its end: a connection or a
// stream that stops before the reply's end is a failed download, whose
// earlier copy at the target stays as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/h2_peer.h"
#include "support/ports.h"
#include "support/raw_peer.h"
#include "support/run.h"
#include "support/test_ca.h"
#include "support/tls_raw_peer.h"

namespace velk {
namespace {

using test::RunResult;
using test::TlsRawPeer;

constexpr int kPort = test::kPeerPort;
const std::string kSecureFileUrl = "https://127.0.0.1:" + std::to_string(kPort) + "/files/demo.bin";
const std::string kPlainFileUrl = test::LoopbackUrl(kPort) + "/files/demo.bin";
const std::string kBody(200000, 'f');
const std::string kHalf = kBody.substr(0, kBody.size() / 2);

struct Target {
  test::TempDir dir;
  Target() { std::ofstream(dir.path() + "/demo.bin") << "earlier copy"; }
  std::string File() const { return test::ReadFile(dir.path() + "/demo.bin"); }
};

RunResult Drive(const std::string& url, const Target& target, const std::string& trusted_ca) {
  return test::RunProgram(VELK_DOWNLOAD_DRIVER, {url, target.dir.path()}, {.trusted_ca = trusted_ca});
}

TEST(DownloadEnd, ATlsBodyWithoutLengthEndsOnlyWithTheCloseAlert) {
  test::TestCa ca;
  const test::ServerCert cert = ca.Issue({});
  struct Case {
    std::string name;
    std::string head;
    std::string body;
    TlsRawPeer::End end;
    bool complete;
  };
  const std::string http11 = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
  const std::string http10 = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
  for (const Case& c : std::vector<Case>{
           {"HTTP/1.1 cut", http11, kHalf, TlsRawPeer::End::kTcpCloseOnly, false},
           {"HTTP/1.0 cut", http10, kHalf, TlsRawPeer::End::kTcpCloseOnly, false},
           {"HTTP/1.1 ended", http11, kBody, TlsRawPeer::End::kCloseAlert, true},
           {"HTTP/1.0 ended", http10, kBody, TlsRawPeer::End::kCloseAlert, true},
       }) {
    Target target;
    TlsRawPeer peer(kPort, cert.cert_path, cert.key_path, c.head + c.body, c.end);
    RunResult r = Drive(kSecureFileUrl, target, ca.cert_path());
    if (c.complete) {
      EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out;
      EXPECT_TRUE(r.out.ends_with("\nDownload complete!\n")) << c.name << "\n" << r.out;
      EXPECT_TRUE(target.File() == kBody) << c.name;
    } else {
      EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out;
      EXPECT_NE(r.out.find("\nDownload failed. error:  "), std::string::npos) << c.name << "\n" << r.out;
      EXPECT_EQ(r.out.find("Download complete!"), std::string::npos) << c.name;
      EXPECT_TRUE(target.File() == "earlier copy") << c.name;
    }
  }
}

TEST(DownloadEnd, AnHttp2StreamEndsOnlyWithEndStream) {
  test::TestCa ca;
  const test::ServerCert cert = ca.Issue({});
  {
    Target target;
    test::H2Peer peer(kPort, cert, kBody.size(), test::H2Peer::Body::kHalfThenReset);
    RunResult r = Drive(kSecureFileUrl, target, ca.cert_path());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("\nDownload failed. error:  "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Download complete!"), std::string::npos) << r.out;
    EXPECT_TRUE(target.File() == "earlier copy");
  }
  Target target;
  test::H2Peer peer(kPort, cert, kBody.size(), test::H2Peer::Body::kWhole);
  RunResult r = Drive(kSecureFileUrl, target, ca.cert_path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nDownload complete!\n")) << r.out;
  EXPECT_TRUE(target.File() == std::string(kBody.size(), 'h'));
}

// Over plain http the close is the only end such a body has.
TEST(DownloadEnd, APlainBodyWithoutLengthStillEndsAtTheClose) {
  Target target;
  test::RawPeer peer(kPort, "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + kBody);
  RunResult r = Drive(kPlainFileUrl, target, "");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nDownload complete!\n")) << r.out;
  EXPECT_TRUE(target.File() == kBody);
}

}  // namespace
}  // namespace velk
