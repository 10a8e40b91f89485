// A run whose memory runs out: a line on standard error and exit status 1,
// not an abort.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/paths.h"
#include "support/peer.h"
#include "support/raw_peer.h"
#include "support/run.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;

// Address space for the whole run, in KiB.
constexpr const char* kLimitKiB = "49152";

// Why a limit on the address space cannot hold in this build, if it cannot.
const char* WhyNoLimit() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return "a sanitizer's own memory does not fit a limit on the address space";
#endif
  if (const char* emulator = std::getenv("VELK_TEST_EMULATOR"); emulator && *emulator) {
    return "an emulator's own memory does not fit a limit on the address space";
  }
  return nullptr;
}

TEST(OutOfMemory, ARunWithoutMemoryTellsSoAndExits1) {
  if (const char* why = WhyNoLimit()) GTEST_SKIP() << why;
  // Three megabytes of reply, a million values once read: far more than the
  // 48 MiB of address space the run is given.
  std::string list = "[[]";
  for (int i = 1; i < 1000000; ++i) list += ",[]";
  Peer local(test::kLocalPort);
  local.On("POST", test::kNodeListPath, Reply::Envelope(200, list + "]"));

  auto got = test::RunProgram("/bin/sh",
                              {"-c", std::string("ulimit -v ") + kLimitKiB + " && exec \"$0\" node -l", VELK_BINARY});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "out of memory\n");
  EXPECT_EQ(got.out, "");
}

// Memory that runs out while a reply comes in, inside the HTTP library's
// callbacks, fails the request like any other reading failure.
TEST(OutOfMemory, AReplyTooBigForMemoryFailsItsRequest) {
  if (const char* why = WhyNoLimit()) GTEST_SKIP() << why;
  // A stated length of 200 MB, within the cap on replies but not the limit.
  test::RawPeer models(test::kModelPort, [](int fd, const std::atomic<bool>&) {
    test::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 200000000\r\n\r\n{\"code\":200");
  });
  auto got =
      test::RunProgram("/bin/sh", {"-c", std::string("ulimit -v ") + kLimitKiB + " && exec \"$0\" list", VELK_BINARY});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "Unable to retrieve model list\n");
  EXPECT_EQ(got.err, "");
}

}  // namespace
}  // namespace velk
