// ctest-labels: threads
// How a file download over TLS and HTTP/2 proves its end: a connection or a
// stream that stops before the reply's end is a failed download, whose
// earlier copy at the target stays as it was.
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/connect_proxy.h"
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

RunResult Drive(const std::string& url, const Target& target, const std::string& trusted_ca,
                const std::string& https_proxy = "") {
  test::RunOptions options{.trusted_ca = trusted_ca};
  if (!https_proxy.empty()) options.env["HTTPS_PROXY"] = https_proxy;
  return test::RunProgram(VELK_DOWNLOAD_DRIVER, {url, target.dir.path()}, options);
}

void ExpectComplete(const RunResult& r, const Target& target, const std::string& body, const std::string& name) {
  EXPECT_EQ(r.status, 0) << name << "\n" << r.out;
  EXPECT_TRUE(r.out.ends_with("\nDownload complete!\n")) << name << "\n" << r.out;
  EXPECT_TRUE(target.File() == body) << name << ": " << target.File().size() << " bytes in place";
}

// `cause` is what follows "Download failed. error:  ".
void ExpectFailed(const RunResult& r, const Target& target, const std::string& cause, const std::string& name) {
  EXPECT_EQ(r.status, 1) << name << "\n" << r.out;
  EXPECT_NE(r.out.find("\nDownload failed. error:  " + cause + "\n"), std::string::npos) << name << "\n" << r.out;
  EXPECT_EQ(r.out.find("Download complete!"), std::string::npos) << name << "\n" << r.out;
  EXPECT_TRUE(target.File() == "earlier copy") << name;
}

TEST(DownloadEnd, ATlsBodyWithoutLengthEndsOnlyWithTheCloseAlert) {
  test::TestCa ca;
  const test::ServerCert cert = ca.Issue({});
  struct Case {
    std::string name;
    std::string head;
    std::string body;
    TlsRawPeer::End end;
    int tls_version;
    std::string cause;  // empty for a complete download
  };
  const std::string http11 = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
  const std::string http10 = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
  // A coding that names no end of its own leaves the close as the end.
  const std::string identity =
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: identity\r\n"
      "Connection: close\r\n\r\n";
  const std::string refused = "unsupported transfer encoding: \"identity\"";
  constexpr auto kCut = TlsRawPeer::End::kTcpCloseOnly;
  constexpr auto kEnded = TlsRawPeer::End::kCloseAlert;
  for (const Case& c : std::vector<Case>{
           {"HTTP/1.1 cut", http11, kHalf, kCut, 0, "unexpected EOF"},
           {"HTTP/1.0 cut", http10, kHalf, kCut, 0, "unexpected EOF"},
           {"HTTP/1.1 cut, TLS 1.2", http11, kHalf, kCut, TLS1_2_VERSION, "unexpected EOF"},
           {"HTTP/1.1 cut, TLS 1.3", http11, kHalf, kCut, TLS1_3_VERSION, "unexpected EOF"},
           {"identity cut, TLS 1.2", identity, kHalf, kCut, TLS1_2_VERSION, refused},
           {"identity cut, TLS 1.3", identity, kHalf, kCut, TLS1_3_VERSION, refused},
           {"identity ended", identity, kBody, kEnded, 0, refused},
           {"HTTP/1.1 ended", http11, kBody, kEnded, 0, ""},
           {"HTTP/1.0 ended", http10, kBody, kEnded, 0, ""},
           {"HTTP/1.1 ended, TLS 1.2", http11, kBody, kEnded, TLS1_2_VERSION, ""},
       }) {
    Target target;
    TlsRawPeer peer(kPort, cert.cert_path, cert.key_path, c.head + c.body, c.end, c.tls_version);
    RunResult r = Drive(kSecureFileUrl, target, ca.cert_path());
    if (c.cause.empty()) {
      ExpectComplete(r, target, kBody, c.name);
    } else {
      ExpectFailed(r, target, c.cause, c.name);
    }
  }
}

// Through an HTTPS proxy two TLS sessions carry the reply: the proxy's, and
// the server's inside its tunnel. Only the server's close alert ends a body
// that runs to the close; the proxy ends its own session properly whatever
// happened to the server's.
TEST(DownloadEnd, ThroughAnHttpsProxyOnlyTheServersCloseAlertEndsTheBody) {
  test::TestCa ca;
  const test::ServerCert server_cert = ca.Issue({"models.example.test"});
  const test::ServerCert proxy_cert = ca.Issue({});
  const std::string url = "https://models.example.test:" + std::to_string(kPort) + "/files/demo.bin";
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
  struct Case {
    std::string name;
    std::string body;
    TlsRawPeer::End end;
    int tls_version;
    bool complete;
  };
  for (const Case& c : std::vector<Case>{
           {"cut", kHalf, TlsRawPeer::End::kTcpCloseOnly, 0, false},
           {"cut, TLS 1.2", kHalf, TlsRawPeer::End::kTcpCloseOnly, TLS1_2_VERSION, false},
           {"ended", kBody, TlsRawPeer::End::kCloseAlert, 0, true},
       }) {
    Target target;
    test::ConnectProxy proxy(test::kTunnelPort, proxy_cert);
    TlsRawPeer server(kPort, server_cert.cert_path, server_cert.key_path, head + c.body, c.end, c.tls_version);
    RunResult r = Drive(url, target, ca.cert_path(), proxy.url());
    if (c.complete) {
      ExpectComplete(r, target, kBody, c.name);
    } else {
      ExpectFailed(r, target, "unexpected EOF", c.name);
    }
    EXPECT_EQ(proxy.Connects(),
              std::vector<std::string>{"CONNECT models.example.test:" + std::to_string(kPort) + " HTTP/1.1"})
        << c.name;
  }
}

// END_STREAM may come on the last DATA frame, on the HEADERS frame of a
// reply without a body, or on the trailers after one.
TEST(DownloadEnd, AnHttp2StreamEndsOnlyWithEndStream) {
  test::TestCa ca;
  const test::ServerCert cert = ca.Issue({});
  using Body = test::H2Peer::Body;
  struct Case {
    std::string name;
    Body body;
    std::optional<std::string> file;  // none for a failed download
  };
  for (const Case& c : std::vector<Case>{
           {"half, then a reset", Body::kHalfThenReset, std::nullopt},
           {"whole", Body::kWhole, std::string(kBody.size(), 'h')},
           {"headers only: an empty file", Body::kHeadersOnly, ""},
           {"whole, then trailers", Body::kWholeThenTrailers, std::string(kBody.size(), 'h')},
       }) {
    Target target;
    test::H2Peer peer(kPort, cert, kBody.size(), c.body);
    RunResult r = Drive(kSecureFileUrl, target, ca.cert_path());
    if (c.file) {
      ExpectComplete(r, target, *c.file, c.name);
    } else {
      ExpectFailed(r, target, "HTTP/2 stream reset before the end of the reply", c.name);
    }
  }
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
