// ctest-labels: threads
// Output that cannot be written: a full device fails the run with a line on
// standard error, like the standard tools; a reader that went away ends it
// as it always has, by SIGPIPE and without a word.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/download_answers.h"
#include "support/emulator.h"
#include "support/paths.h"
#include "support/peer.h"
#include "support/run.h"

extern char** environ;

namespace velk {
namespace {

using test::Peer;
using test::Reply;

struct Outcome {
  std::string err;
  int status = -1;  // 128 + signal number when killed
};

// Runs velk in `cwd` with `out` as its standard output (-1: started without
// one, as by >&-) and collects its standard error, unless `no_error_output`
// starts it without that too; SIGPIPE comes at it with the default action,
// as from a shell.
Outcome RunWithOutput(int out, const std::vector<std::string>& args, const std::string& cwd,
                      bool no_error_output = false) {
  test::TempDir scratch;
  const std::string err_path = scratch.path() + "/err";
  std::vector<std::string> words = test::CommandFor(VELK_BINARY);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::string home = "HOME=" + scratch.path();
  std::string path = std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "");
  std::vector<char*> envp{home.data(), path.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out < 0) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out, 1);
  }
  if (no_error_output) {
    posix_spawn_file_actions_addclose(&actions, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  Outcome got;
  if (rc != 0) return got;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  got.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  got.err = test::ReadFile(err_path);
  return got;
}

Outcome RunIntoFullDevice(const std::vector<std::string>& args, const std::string& cwd) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  EXPECT_GE(full, 0);
  Outcome got = RunWithOutput(full, args, cwd);
  close(full);
  return got;
}

// A pipe whose reader has already gone.
Outcome RunIntoClosedPipe(const std::vector<std::string>& args, const std::string& cwd) {
  int ends[2];
  EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
  close(ends[0]);
  Outcome got = RunWithOutput(ends[1], args, cwd);
  close(ends[1]);
  return got;
}

const std::string kFileBody(70000, 'm');

// Peers that answer every command with something to print.
struct Peers {
  Peer local{test::kLocalPort};
  Peer auth{test::kAuthPort};
  Peer model{test::kModelPort};

  Peers() {
    local.On("POST", test::kNodeListPath,
             Reply::Envelope(200, R"([{"endpoint":"kobu.example:9","connect":true,"enable":false}])"));
    local.On("GET", test::kAccountPath, Reply::Envelope(200, test::StoredAccount()));
    local.On("POST", test::kAccountPath, Reply::Envelope(200));
    auth.On("POST", test::kLoginPath, Reply::Envelope(200, R"({"access_token":"tok-1"})"));
    model.On("GET", test::kModelListPath, Reply::Envelope(200, test::OneBuildCatalogue("yolov6l")));
    model.On("POST", test::kDownloadUrlPath, Reply::Envelope(200, test::FileUrlData()));
    Reply file = Reply::File(kFileBody);
    model.On("GET", test::kModelFilePath, file);
  }
};

const std::vector<std::vector<std::string>> kCommands = {
    {"--help"},
    {"--version"},
    {"help", "list"},
    {"completion", "bash"},
    {"completion", "fish"},
    {"list"},
    {"list", "yolo"},
    {"node", "-l"},
    {"login", "-u", "user123", "-p", "word579"},
    {"nosuch"},
};

std::string Words(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += " " + a;
  return out;
}

TEST(OutputFailure, AFullDeviceFailsTheRunWithALineOnStandardError) {
  Peers peers;
  test::TempDir dir;
  for (const auto& args : kCommands) {
    Outcome got = RunIntoFullDevice(args, dir.path());
    EXPECT_EQ(got.status, 1) << Words(args);
    EXPECT_TRUE(got.err.ends_with("write error: No space left on device\n")) << Words(args) << ": " << got.err;
  }
}

TEST(OutputFailure, AFullDeviceFailsADownloadThatOtherwiseCompleted) {
  Peers peers;
  test::TempDir dir;
  Outcome got = RunIntoFullDevice({"get", "-m", "yolov6l", "-p", "fp16", "-c", "qcs8550", "-b", "qnn2.23", "-d", "out"},
                                  dir.path());
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "write error: No space left on device\n");
  // The file itself is whole: only the telling failed.
  EXPECT_EQ(test::ReadFile(dir.path() + "/out/v6l.bin"), kFileBody);
}

// Started without standard output (>&-), every kind of command fails as cat
// and ls do: what it printed went nowhere.
TEST(OutputFailure, AClosedStandardOutputFailsTheRun) {
  Peers peers;
  test::TempDir dir;
  std::vector<std::vector<std::string>> commands = kCommands;
  commands.push_back({"get", "-m", "yolov6l", "-p", "fp16", "-c", "qcs8550", "-b", "qnn2.23", "-d", "out"});
  for (const auto& args : commands) {
    Outcome got = RunWithOutput(-1, args, dir.path());
    EXPECT_EQ(got.status, 1) << Words(args);
    EXPECT_TRUE(got.err.ends_with("write error: Bad file descriptor\n")) << Words(args) << ": " << got.err;
    if (args[0] != "nosuch") {
      EXPECT_EQ(got.err, "write error: Bad file descriptor\n") << Words(args);
    }
  }
  // The download itself went through: only the telling failed.
  EXPECT_EQ(test::ReadFile(dir.path() + "/out/v6l.bin"), kFileBody);
}

// Without standard error as well, the status alone tells; and standard error
// closed is a failure too once something is written there.
TEST(OutputFailure, AClosedStandardErrorFailsTheRunWhenWrittenTo) {
  Peers peers;
  test::TempDir dir;
  for (const auto& args : std::vector<std::vector<std::string>>{{"--version"}, {"list"}, {"node", "-l"}}) {
    Outcome got = RunWithOutput(-1, args, dir.path(), true);
    EXPECT_EQ(got.status, 1) << Words(args);
  }
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {{"help", "nosuch"}, 1},   // its unknown-topic line
           {{"__complete", "g"}, 1},  // its closing line
           {{"--version"}, 0},        // nothing for standard error
           {{"list"}, 0},             //
       }) {
    Outcome got = RunWithOutput(null, c.args, dir.path(), true);
    EXPECT_EQ(got.status, c.status) << Words(c.args);
  }
  close(null);
}

TEST(OutputFailure, AReaderThatWentAwayEndsTheRunByTheSignalAsBefore) {
  Peers peers;
  test::TempDir dir;
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"list"}, {"node", "-l"}}) {
    Outcome got = RunIntoClosedPipe(args, dir.path());
    EXPECT_EQ(got.status, 128 + SIGPIPE) << Words(args);
    EXPECT_EQ(got.err, "") << Words(args);
  }
}

}  // namespace
}  // namespace velk
