// ctest-labels: threads
// Faults that come after the run's own file exists: a sync that fails, memory
// that runs out, another file put at the file's name, an ending signal. On
// each the run's own file goes, and only it: an earlier copy and whatever
// somebody else put there stay.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/download_answers.h"
#include "support/emulator.h"
#include "support/paths.h"
#include "support/peer.h"
#include "support/run.h"
#include "support/screen.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;
using test::RunResult;
using test::TempDir;
using test::TrackerLine;

constexpr const char* kFilePath = "/files/model_trellane_demo.bin";
const std::string kFileUrl = test::LoopbackUrl(test::kModelPort) + kFilePath;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::regex kPartName(R"(\.demo\.bin\.[A-Za-z0-9]{6}\.part)");

// The output with the run's own file named .demo.bin.XXXXXX.part and `dir`
// named DIR.
std::string Plain(std::string text, const std::string& dir) {
  text = std::regex_replace(text, kPartName, ".demo.bin.XXXXXX.part");
  for (std::size_t at; (at = text.find(dir)) != std::string::npos;) text.replace(at, dir.size(), "DIR");
  return text;
}

std::string PartIn(const std::string& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (std::regex_match(entry.path().filename().string(), kPartName)) return entry.path();
  }
  return "";
}

// Where one download goes: the directory named with -d, or the cache of a
// home of its own, with the earlier copy that must survive a failure.
struct Layout {
  bool cached;
  TempDir home, tmp;
  std::string dir;

  explicit Layout(bool in_cache) : cached(in_cache) {
    dir = cached ? home.path() + "/.cache/trellane" : tmp.path() + "/m";
    std::filesystem::create_directories(dir);
    if (!cached) std::ofstream(dir + "/demo.bin") << "good copy";
  }
  std::string LocalDir() const { return cached ? "" : dir; }
  // What a failed run must leave: the earlier copy, or an empty cache.
  std::vector<std::string> Untouched() const {
    return cached ? std::vector<std::string>{} : std::vector<std::string>{"demo.bin"};
  }
};

test::RunOptions WithFaults(const Layout& layout, std::map<std::string, std::optional<std::string>> faults) {
  faults["HOME"] = layout.home.path();
  faults["LD_PRELOAD"] = VELK_FAULT_SHIM;
  faults["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  return {.env = std::move(faults)};
}

RunResult Drive(const Layout& layout, const test::RunOptions& options) {
  return test::RunProgram(VELK_DOWNLOAD_DRIVER, {kFileUrl, layout.LocalDir()}, options);
}

// A sync of the file that fails (EIO, as a failing disk gives it) fails the
// download after its last byte: the line ends in "fail!", never "done!", the
// failure is told, nothing is asked of the local service and nothing is left.
TEST(DownloadFaults, AFailedSyncFailsTheDownloadAndLeavesNothing) {
  for (bool cached : {false, true}) {
    Layout layout(cached);
    Peer model(test::kModelPort);
    model.On("GET", kFilePath, Reply::File(test::RandomBytes(300000)));
    Peer local(test::kLocalPort);
    local.On("POST", test::kRenamePath, Reply::Envelope(200));

    RunResult r = Drive(layout, WithFaults(layout, {{"VELK_TEST_FAIL_FSYNC", "1"}}));

    EXPECT_EQ(r.status, 1) << cached << "\n" << r.out << r.err;
    EXPECT_TRUE(Contains(Plain(r.out, layout.dir),
                         "\nDownload failed. error:  fsync DIR/.demo.bin.XXXXXX.part: Input/output error\n"))
        << cached << "\n"
        << r.out;
    EXPECT_TRUE(TrackerLine(r.out).starts_with("Downloading [demo.bin] ... fail! [300.00KB in ")) << r.out;
    EXPECT_FALSE(Contains(r.out, "done!")) << r.out;
    EXPECT_FALSE(Contains(r.out, "Download complete!")) << r.out;
    EXPECT_TRUE(local.Requests("POST", test::kRenamePath).empty()) << cached;
    EXPECT_EQ(test::Listing(layout.dir), layout.Untouched()) << cached;
    if (!cached) {
      EXPECT_EQ(test::ReadFile(layout.dir + "/demo.bin"), "good copy");
    }
  }
}

// Memory that runs out once the run's own file exists ends the run as velk
// ends it elsewhere ("out of memory", status 1), never in an abort, and takes
// the file along: in the making of the rename request, once the file is in
// the cache; in the making of the download task's thread, whose state is an
// allocation and no system error; and in the rename that puts the file in
// place, after the body's last byte, when the line ends in "fail!".
TEST(DownloadFaults, MemoryThatRunsOutLeavesNoFileBehind) {
  if (std::getenv("VELK_TEST_EMULATOR")) GTEST_SKIP() << "an emulator's own threads and allocations shift the seam";
  struct Case {
    const char* name;
    const char* fail_after;
    bool cached;
    std::string final_text;  // of the progress line; empty when none is drawn
  };
  for (const Case& c : std::vector<Case>{
           {"the rename request", "rename:0", true, "done!"},
           {"the download task's thread", "pthread_create:0", false, ""},
           {"the download task's thread, cached", "pthread_create:0", true, ""},
           {"the rename into place", "pthread_create:1", false, "fail!"},
           {"the rename into the cache", "pthread_create:1", true, "fail!"},
       }) {
    Layout layout(c.cached);
    Peer model(test::kModelPort);
    model.On("GET", kFilePath, Reply::File(test::RandomBytes(30000)));
    Peer local(test::kLocalPort);
    local.On("POST", test::kRenamePath, Reply::Envelope(200));

    RunResult r = Drive(layout, WithFaults(layout, {{"VELK_TEST_FAIL_NEW_AFTER", c.fail_after}}));

    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out << r.err;
    EXPECT_TRUE(r.err.ends_with("out of memory\n")) << c.name << "\n" << r.err;
    EXPECT_FALSE(Contains(r.out, "Download complete!")) << c.name;
    if (c.final_text.empty()) {
      EXPECT_EQ(TrackerLine(r.out), "") << c.name << "\n" << r.out;
    } else {
      EXPECT_TRUE(TrackerLine(r.out).starts_with("Downloading [demo.bin] ... " + c.final_text)) << c.name << "\n"
                                                                                                << r.out;
    }
    EXPECT_TRUE(local.Requests("POST", test::kRenamePath).empty()) << c.name;
    EXPECT_EQ(test::Listing(layout.dir), layout.Untouched()) << c.name;
    if (!c.cached) {
      EXPECT_EQ(test::ReadFile(layout.dir + "/demo.bin"), "good copy") << c.name;
    }
  }
}

// Somebody moves a file of their own over the run's file mid-transfer. The
// run refuses to put it in place and leaves it where it is, whether the run
// ends by itself or by an ending signal.
TEST(DownloadFaults, AnotherFileAtThePartsNameIsLeftAlone) {
  test::NoCoreFiles no_core;
  for (bool signalled : {false, true}) {
    for (bool cached : {false, true}) {
      const std::string name = std::string(signalled ? "signal" : "put") + (cached ? ", cached" : "");
      Layout layout(cached);
      Peer model(test::kModelPort);
      Reply slow = Reply::File(test::RandomBytes(1500));
      slow.byte_delay = std::chrono::milliseconds(signalled ? 5 : 1);
      model.On("GET", kFilePath, slow);
      Peer local(test::kLocalPort);
      local.On("POST", test::kRenamePath, Reply::Envelope(200));

      std::atomic<pid_t> pid{0};
      RunResult r;
      test::RunOptions options{.env = {{"HOME", layout.home.path()}}};
      options.started = [&](pid_t p) { pid = p; };
      std::thread run([&] { r = Drive(layout, options); });
      std::string part;
      for (int i = 0; i < 1000 && part.empty(); ++i) {
        std::error_code ec;
        const std::string found = PartIn(layout.dir);
        if (!found.empty() && std::filesystem::file_size(found, ec) > 0 && !ec) {
          const std::string theirs = layout.tmp.path() + "/theirs";
          std::ofstream(theirs) << "theirs";
          if (std::rename(theirs.c_str(), found.c_str()) == 0) part = found;
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
      if (signalled && !part.empty()) kill(pid, SIGTERM);
      run.join();

      ASSERT_FALSE(part.empty()) << name;
      if (signalled) {
        EXPECT_EQ(r.status, 128 + SIGTERM) << name << "\n" << r.out;
      } else {
        EXPECT_EQ(r.status, 1) << name << "\n" << r.out;
        EXPECT_TRUE(Plain(r.out, layout.dir).ends_with("rename DIR/.demo.bin.XXXXXX.part: replaced by another file\n"))
            << name << "\n"
            << r.out;
        EXPECT_TRUE(TrackerLine(r.out).starts_with("Downloading [demo.bin] ... fail! [1.50KB in ")) << r.out;
      }
      EXPECT_FALSE(Contains(r.out, "Download complete!")) << name;
      EXPECT_EQ(test::ReadFile(part), "theirs") << name << ": another's file was removed";
      std::vector<std::string> left = layout.Untouched();
      left.insert(left.begin(), std::filesystem::path(part).filename().string());
      EXPECT_EQ(test::Listing(layout.dir), left) << name;
      EXPECT_TRUE(local.Requests("POST", test::kRenamePath).empty()) << name;
    }
  }
}

// An ending signal while the local service is being asked to move the file
// takes the cached copy along, though a refusal would have kept it.
TEST(DownloadFaults, AnEndingSignalDuringTheRenameRequestLeavesNothingInTheCache) {
  test::NoCoreFiles no_core;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    Layout layout(true);
    Peer model(test::kModelPort);
    model.On("GET", kFilePath, Reply::File(test::RandomBytes(30000)));
    std::atomic<pid_t> pid{0};
    std::atomic<bool> ended{false};
    Peer local(test::kLocalPort);
    local.On("POST", test::kRenamePath, [&](const test::SeenRequest&) {
      kill(pid, sig);
      // The answer comes only once the run has gone: it is refused, and a
      // refusal would keep the file.
      for (int i = 0; i < 1000 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return Reply::Json("{}", 500);
    });
    test::RunOptions options{.env = {{"HOME", layout.home.path()}}};
    options.started = [&](pid_t p) { pid = p; };

    RunResult r = Drive(layout, options);
    ended = true;

    EXPECT_EQ(r.status, 128 + sig) << sig << "\n" << r.out;
    EXPECT_EQ(local.Requests("POST", test::kRenamePath).size(), 1u) << sig;
    EXPECT_FALSE(Contains(r.out, "Download complete!")) << sig;
    EXPECT_EQ(test::Listing(layout.dir), std::vector<std::string>{}) << sig;
  }
}

}  // namespace
}  // namespace velk
