/*
 * Checks in forked children that SignalCleanup handles SIGINT, SIGTERM and SIGHUP by removing the
 * files from the latest Remove call and then letting the signal end the process. It also checks
 * that Keep stops removal, that a signal ignored before construction stays ignored, and that
 * SIGPIPE is ignored only while the object lives. EndingSignalsHeld must delay a raised signal
 * until its scope closes. InChild reports a signal death as the signal number and a normal exit as
 * 100 plus the status.
 */
#include "util/signal_cleanup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/run.h"

namespace velk {
namespace {

// Runs `body` in a child process with the signals at their defaults and
// returns how the child ended: the signal that ended it, or 100 + its status.
template <typename Body>
int InChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    // Setting the defaults first means a handler inherited through fork cannot hide what
    // SignalCleanup does.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
    body();
    // _exit skips atexit work and gtest teardown in the child, and reaching it reads as 100.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // For example, a child killed by SIGTERM returns SIGTERM, while _exit(4) returns 104.
  return WIFSIGNALED(status) ? WTERMSIG(status) : 100 + WEXITSTATUS(status);
}

TEST(SignalCleanup, AnEndingSignalRemovesTheFilesThenEndsTheProcessByIt) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    test::TempDir tmp;
    const std::string part = tmp.path() + "/.m.bin.abcdef.part", placed = tmp.path() + "/m.bin",
                      other = tmp.path() + "/other";
    for (const auto& path : {part, placed, other}) std::ofstream(path) << "x";
    // The second Remove replaces the first, so other must survive while part and placed go.
    int ended = InChild([&] {
      SignalCleanup cleanup;
      cleanup.Remove(other);
      cleanup.Remove(part, placed);
      // If the signal were swallowed, _exit(3) would yield 103 and fail the check below.
      raise(sig);
      _exit(3);
    });
    EXPECT_EQ(ended, sig);
    EXPECT_FALSE(test::FileExists(part)) << sig;
    EXPECT_FALSE(test::FileExists(placed)) << sig;
    EXPECT_TRUE(test::FileExists(other)) << "only the last files told of go";
  }
}

TEST(SignalCleanup, KeepRemovesNothingAndIgnoredSignalsStayIgnored) {
  test::TempDir tmp;
  const std::string kept = tmp.path() + "/m.bin";
  std::ofstream(kept) << "x";
  EXPECT_EQ(InChild([&] {
              SignalCleanup cleanup;
              cleanup.Remove(kept);
              // After Keep, SIGTERM still ends the child by its default action, but the file
              // stays.
              cleanup.Keep();
              raise(SIGTERM);
            }),
            SIGTERM);
  EXPECT_TRUE(test::FileExists(kept));

  EXPECT_EQ(InChild([&] {
              // SIGHUP was already ignored, so the raise is dropped and the child reaches
              // _exit(4), seen as 104.
              signal(SIGHUP, SIG_IGN);
              SignalCleanup cleanup;
              cleanup.Remove(kept);
              raise(SIGHUP);
              _exit(4);
            }),
            104);
  EXPECT_TRUE(test::FileExists(kept));
}

TEST(SignalCleanup, PipeWritesFailQuietlyWhileItLivesAndTheOldWaysReturn) {
  EXPECT_EQ(InChild([] {
              int fds[2];
              if (pipe(fds) != 0) _exit(5);
              close(fds[0]);
              {
                SignalCleanup cleanup;
                // With the read end closed, the write must fail with EPIPE instead of killing the
                // child.
                if (write(fds[1], "x", 1) != -1 || errno != EPIPE) _exit(6);
              }
              // After cleanup is gone, both SIGPIPE and SIGTERM must be back at SIG_DFL; 109 means
              // every check passed.
              struct sigaction now {};
              sigaction(SIGPIPE, nullptr, &now);
              if (now.sa_handler != SIG_DFL) _exit(7);
              sigaction(SIGTERM, nullptr, &now);
              if (now.sa_handler != SIG_DFL) _exit(8);
              _exit(9);
            }),
            109);
}

TEST(SignalCleanup, HeldSignalsWaitUntilTheStepIsDone) {
  test::TempDir tmp;
  const std::string before = tmp.path() + "/.m.bin.abcdef.part", after = tmp.path() + "/m.bin";
  std::ofstream(before) << "x";
  EXPECT_EQ(InChild([&] {
              SignalCleanup cleanup;
              cleanup.Remove(before);
              {
                EndingSignalsHeld held;
                // SIGINT stays pending here, so the rename and the new Remove finish first;
                // delivery at scope end removes the renamed file and kills the child before
                // _exit(11).
                raise(SIGINT);
                if (rename(before.c_str(), after.c_str()) != 0) _exit(10);
                cleanup.Remove(after);
              }
              _exit(11);
            }),
            SIGINT);
  EXPECT_FALSE(test::FileExists(before));
  EXPECT_FALSE(test::FileExists(after));
}

}  // namespace
}  // namespace velk
