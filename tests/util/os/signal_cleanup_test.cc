// ctest-labels: threads
#include "util/os/signal_cleanup.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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
    // Resetting to the defaults lets each signal's default action decide how the child ends,
    // unless the code under test changes it.
    for (int sig : EndingSignals()) signal(sig, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    // Some of the signals dump core by default.
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    body();
    // _exit skips the exit handlers and stdio flushing inherited from the test process.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Signal numbers on this platform stay below 100, so a result of 104 means exit status 4 and not
  // a signal.
  return WIFSIGNALED(status) ? WTERMSIG(status) : 100 + WEXITSTATUS(status);
}

FileIdentity IdOf(const std::string& path) {
  // lstat describes a symlink itself rather than its target, so a symlink at the name never
  // matches the file's identity.
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return {st.st_dev, st.st_ino};
}

TEST(EndingSignals, ThoseFromOutsideNotTheProgramsOwnFaults) {
  const auto list = EndingSignals();
  auto has = [&](int sig) { return std::find(list.begin(), list.end(), sig) != list.end(); };
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                  SIGIO, SIGPOLL, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}) {
    EXPECT_TRUE(has(sig)) << sig;
  }
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGPIPE, SIGKILL, SIGSTOP, SIGTSTP,
                  SIGCONT, SIGCHLD, SIGWINCH, SIGURG}) {
    EXPECT_FALSE(has(sig)) << sig;
  }
  EXPECT_EQ(list.size(), 14u + static_cast<std::size_t>(SIGRTMAX - SIGRTMIN + 1));
}

TEST(SignalCleanup, AnEndingSignalRemovesTheFileThenEndsTheProcessByIt) {
  const bool emulated = std::getenv("VELK_TEST_EMULATOR") != nullptr;
  for (int sig : EndingSignals()) {
    // An emulator keeps the highest two real-time signals for itself.
    if (emulated && sig > SIGRTMAX - 2) continue;
    test::TempDir tmp;
    const std::string part = tmp.path() + "/.m.bin.abcdef.part", other = tmp.path() + "/other";
    for (const auto& path : {part, other}) std::ofstream(path) << "x";
    int ended = InChild([&] {
      SignalCleanup cleanup;
      cleanup.RemoveOnSignal(other, IdOf(other));
      // Registering a second file replaces the first, so only part is removed.
      cleanup.RemoveOnSignal(part, IdOf(part));
      raise(sig);
      // Reached only if raise returns; the expected result shows the process is ended by the same
      // signal instead.
      _exit(3);
    });
    EXPECT_EQ(ended, sig);
    EXPECT_FALSE(test::FileExists(part)) << sig;
    EXPECT_TRUE(test::FileExists(other)) << "only the last file told of goes";
  }
}

// Whatever was put at the name meanwhile (a file moved over it, a symlink to
// the file itself) is not the file that was told of: it stays.
TEST(SignalCleanup, OnlyTheFileToldOfGoesNotAnotherAtItsName) {
  for (const bool symlinked : {false, true}) {
    test::TempDir tmp;
    const std::string part = tmp.path() + "/.m.bin.abcdef.part", moved = tmp.path() + "/moved",
                      other = tmp.path() + "/other";
    std::ofstream(part) << "ours";
    std::ofstream(other) << "theirs";
    EXPECT_EQ(InChild([&] {
                SignalCleanup cleanup;
                cleanup.RemoveOnSignal(part, IdOf(part));
                // Each failed step exits with its own status, which shows up as 112 or 113 instead
                // of SIGTERM.
                if (rename(part.c_str(), moved.c_str()) != 0) _exit(12);
                if (symlinked ? symlink(moved.c_str(), part.c_str()) != 0 : rename(other.c_str(), part.c_str()) != 0) {
                  _exit(13);
                }
                raise(SIGTERM);
                _exit(14);
              }),
              SIGTERM);
    // In the symlink case, reading part follows the link to the moved file; the link itself was
    // kept because its identity differs.
    EXPECT_EQ(test::ReadFile(part), symlinked ? "ours" : "theirs") << symlinked;
    EXPECT_EQ(test::ReadFile(moved), "ours") << symlinked;
  }
}

TEST(SignalCleanup, RemovingNothingKeepsTheFileAndIgnoredSignalsStayIgnored) {
  test::TempDir tmp;
  const std::string kept = tmp.path() + "/m.bin";
  std::ofstream(kept) << "x";
  EXPECT_EQ(InChild([&] {
              SignalCleanup cleanup;
              cleanup.RemoveOnSignal(kept, IdOf(kept));
              // This clears the registration, while the signal still ends the child by its default
              // action.
              cleanup.RemoveNothingOnSignal();
              raise(SIGTERM);
            }),
            SIGTERM);
  EXPECT_TRUE(test::FileExists(kept));

  EXPECT_EQ(InChild([&] {
              // SIGHUP is ignored before the cleanup is made, and it stays ignored, so raise
              // returns and the child exits with 4, seen as 104.
              signal(SIGHUP, SIG_IGN);
              SignalCleanup cleanup;
              cleanup.RemoveOnSignal(kept, IdOf(kept));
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
                // While the cleanup lives, writing to a pipe with no reader fails with EPIPE
                // instead of ending the process.
                if (write(fds[1], "x", 1) != -1 || errno != EPIPE) _exit(6);
              }
              struct sigaction now {};
              sigaction(SIGPIPE, nullptr, &now);
              // After the cleanup is destroyed, SIGPIPE and SIGTERM are back at their default
              // actions; reaching _exit(9) gives 109.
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
              const FileIdentity id = IdOf(before);
              cleanup.RemoveOnSignal(before, id);
              {
                // While held, the SIGINT raised here waits, so the rename and the new registration
                // finish first. When the hold ends, the signal removes the file at its new name
                // (the identity is unchanged) and ends the child, so _exit(11) is never reached.
                EndingSignalsHeld held;
                raise(SIGINT);
                if (rename(before.c_str(), after.c_str()) != 0) _exit(10);
                cleanup.RemoveOnSignal(after, id);
              }
              _exit(11);
            }),
            SIGINT);
  EXPECT_FALSE(test::FileExists(before));
  EXPECT_FALSE(test::FileExists(after));
}

}  // namespace
}  // namespace velk
