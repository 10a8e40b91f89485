/*
 * Checks that a LoopbackGuard refuses its one port on this machine's loopback and nowhere else,
 * both for a socket address and for a URL host. Each test pairs every entry of the shared case
 * table with the guarded port and its two neighbours, so only a loopback entry on exactly the
 * guarded port should be refused.
 */
#include "util/http/loopback_guard.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>
#include <vector>

namespace velk::http {
namespace {

constexpr int kGuarded = 50600;

// A socket address for a literal address of either family.
sockaddr_storage Address(const std::string& literal, int port, socklen_t& length) {
  sockaddr_storage storage{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  // IPv4 is tried first; a literal it rejects is taken as IPv6, and one neither family parses
  // fails the test here.
  if (inet_pton(AF_INET, literal.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof(sockaddr_in);
  } else {
    EXPECT_EQ(inet_pton(AF_INET6, literal.c_str(), &v6->sin6_addr), 1) << literal;
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    // length is the exact size for the family, which is what makes the caller's length - 1 fall
    // short.
    length = sizeof(sockaddr_in6);
  }
  return storage;
}

struct Case {
  std::string address;
  bool loopback;  // reaches this machine's loopback
};

const std::vector<Case> kCases = {
    {"127.0.0.1", true},  {"127.255.255.254", true},  {"0.0.0.0", true},        {"::1", true},
    {"::", true},         {"::ffff:127.0.0.1", true}, {"::ffff:0.0.0.0", true}, {"126.255.255.255", false},
    {"128.0.0.1", false}, {"10.0.0.1", false},        {"::2", false},           {"::ffff:10.0.0.1", false},
    {"fe80::1", false},   {"0.0.0.1", false},
};

// The guarded port on every address of this machine's loopback, and nothing
// else: neither its neighbours nor another machine.
TEST(LoopbackGuard, RefusesItsPortOnLoopbackOnly) {
  const LoopbackGuard guard{.port = kGuarded, .refusal = "refused"};
  for (const Case& c : kCases) {
    for (int port : {kGuarded - 1, kGuarded, kGuarded + 1}) {
      socklen_t length = 0;
      const sockaddr_storage address = Address(c.address, port, length);
      EXPECT_EQ(guard.Refuses(reinterpret_cast<const sockaddr*>(&address), length), c.loopback && port == kGuarded)
          << c.address << " port " << port;
      // A length too short for its family is no address at all.
      EXPECT_FALSE(guard.Refuses(reinterpret_cast<const sockaddr*>(&address), length - 1)) << c.address;
    }
  }
}

TEST(LoopbackGuard, JudgesAURLsHostAsItsAddressWouldBe) {
  const LoopbackGuard guard{.port = kGuarded, .refusal = "refused"};
  for (const Case& c : kCases) {
    // IPv6 literals get brackets, as a URL host writes them.
    const std::string host = c.address.find(':') == std::string::npos ? c.address : "[" + c.address + "]";
    for (int port : {kGuarded - 1, kGuarded, kGuarded + 1}) {
      EXPECT_EQ(guard.RefusesHost(host, port), c.loopback && port == kGuarded) << host << " port " << port;
    }
  }
  // Short IPv4 spellings are judged by the address they stand for; a name that is no literal is
  // not refused.
  EXPECT_TRUE(guard.RefusesHost("127.1", kGuarded));
  EXPECT_TRUE(guard.RefusesHost("0", kGuarded));
  EXPECT_FALSE(guard.RefusesHost("name.invalid", kGuarded));
}

}  // namespace
}  // namespace velk::http
