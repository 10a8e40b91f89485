// ctest-labels: threads
// The downloader end to end: the driver runs one download against the model
// and local peers; stdout, exit status, requests and files are checked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>

#include "support/download_answers.h"
#include "support/emulator.h"
#include "support/paths.h"
#include "support/peer.h"
#include "support/run.h"
#include "support/screen.h"

namespace velk {
namespace {

using test::kRenamePath;
using test::Peer;
using test::Reply;
using test::RunOptions;
using test::RunResult;
using test::ScreenLines;
using test::TempDir;
using test::TrackerLine;

constexpr const char* kFilePath = "/files/model_trellane_demo.bin";
const std::string kModelUrl = test::LoopbackUrl(test::kModelPort);
const std::string kFileUrl = kModelUrl + kFilePath;

std::string Opening(const std::string& target_dir) {
  return "Downloading model from " + kModelUrl + " to directory: " + target_dir + "\n\n";
}

RunResult Drive(const std::string& url, const std::string& local_dir, const RunOptions& options = {}) {
  return test::RunProgram(VELK_DOWNLOAD_DRIVER, {url, local_dir}, options);
}

// As Drive, but without the privilege to ignore file modes, which the test
// may well have when run as root.
RunResult DriveUnprivileged(const std::string& url, const std::string& local_dir, const RunOptions& options = {}) {
  if (geteuid() != 0) return Drive(url, local_dir, options);
  std::vector<std::string> args{"--inh-caps=-all", "--bounding-set=-all"};
  for (auto& word : test::CommandFor(VELK_DOWNLOAD_DRIVER)) args.push_back(word);
  args.insert(args.end(), {url, local_dir});
  return test::RunProgram("/usr/bin/setpriv", args, options);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The file a run streams into is its own: six random letters in its name,
// which read XXXXXX here.
const std::regex kPartName(R"(\.demo\.bin\.[A-Za-z0-9]{6}\.part)");

std::string SameParts(const std::string& text) { return std::regex_replace(text, kPartName, ".demo.bin.XXXXXX.part"); }

// The path of the one such file in `dir`, or empty.
std::string PartIn(const std::string& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (std::regex_match(entry.path().filename().string(), kPartName)) return entry.path();
  }
  return "";
}

// A local service that grants (or refuses) the rename by its HTTP status and
// notes what lay at the source path when it was asked. Its envelope always
// reports an error code, which the client does not read.
struct RenameService {
  std::mutex mu;
  std::string src_content;
  Peer peer{test::kLocalPort};  // last, so that it stops first

  explicit RenameService(int status = 200, std::string cwd = "") {
    peer.On("POST", kRenamePath, [this, status, cwd](const test::SeenRequest& req) {
      auto start = req.body.find("\"src\":\"") + 7;
      std::string src = req.body.substr(start, req.body.find('"', start) - start);
      if (!src.starts_with('/')) src = cwd + "/" + src;
      std::lock_guard lock(mu);
      src_content = test::ReadFile(src);
      return Reply::Json("{\"code\":500}", status);
    });
  }
  std::string Seen() {
    std::lock_guard lock(mu);
    return src_content;
  }
};

TEST(Downloader, DefaultLayoutCachesThenAsksForTheRename) {
  const std::string body = test::RandomBytes(300000);
  Peer model(test::kModelPort);
  model.On("GET", kFilePath, Reply::File(body));
  RenameService local;
  TempDir home;

  RunResult r = Drive(kFileUrl, "", {.env = {{"HOME", home.path()}}});

  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with(Opening("/var/opt/trellane_models"))) << r.out;
  EXPECT_TRUE(r.out.ends_with("]\n\nDownload complete!\n")) << r.out;
  EXPECT_TRUE(TrackerLine(r.out).starts_with("Downloading [demo.bin] ... done! [300.00KB in ")) << r.out;
  EXPECT_EQ(r.err, "");

  auto gets = model.Requests("GET", kFilePath);
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_FALSE(gets[0].HasHeader("Authorization"));
  EXPECT_EQ(gets[0].body, "");

  const std::string cache = home.path() + "/.cache/trellane";
  auto renames = local.peer.Requests("POST", kRenamePath);
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames[0].body, "{\"src\":\"" + cache + "/demo.bin\",\"dst\":\"/var/opt/trellane_models/demo.bin\"}");
  EXPECT_EQ(renames[0].Header("Content-Type"), "application/json");
  EXPECT_TRUE(local.Seen() == body) << "the file was not complete when the rename was asked";
  // The granted rename leaves nothing in the cache.
  EXPECT_TRUE(test::IsEmptyDirectory(cache));
}

TEST(Downloader, LocalDirGetsTheFileAndNoRenameIsAsked) {
  struct Case {
    std::string local_dir;  // relative to the working directory unless absolute
    bool absolute;
    std::string named;  // in the opening line, after the temp dir for absolute ones
    std::string lands;  // relative to the temp dir
  };
  const std::string body = test::RandomBytes(70000);
  for (const Case& c : std::vector<Case>{
           {"models/", false, "models", "models/demo.bin"},
           {"./a//b/../m", false, "a/m", "a/m/demo.bin"},
           {"/data/m/", true, "/data/m/", "data/m/demo.bin"},
       }) {
    Peer model(test::kModelPort);
    model.On("GET", kFilePath, Reply::File(body));
    Peer local(test::kLocalPort);
    TempDir tmp;
    std::string dir = c.absolute ? tmp.path() + c.local_dir : c.local_dir;
    std::string named = c.absolute ? tmp.path() + c.named : c.named;

    auto started = std::chrono::steady_clock::now();
    RunResult r = Drive(kFileUrl, dir, {.cwd = tmp.path()});
    auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(r.status, 0) << c.local_dir << "\n" << r.out;
    EXPECT_TRUE(r.out.starts_with(Opening(named))) << r.out;
    EXPECT_TRUE(r.out.ends_with("\nDownload complete!\n")) << r.out;
    EXPECT_TRUE(TrackerLine(r.out).starts_with("Downloading [demo.bin] ... done! [70.00KB in ")) << r.out;
    EXPECT_TRUE(test::ReadFile(tmp.path() + "/" + c.lands) == body) << c.local_dir;
    EXPECT_TRUE(local.Requests("POST", kRenamePath).empty());
    EXPECT_EQ(test::Listing(std::filesystem::path(tmp.path() + "/" + c.lands).parent_path()),
              std::vector<std::string>{"demo.bin"});
    // Even an instant download keeps its line on screen for the first second.
    EXPECT_GE(took, std::chrono::seconds(1)) << c.local_dir;
  }
}

// A stored name as long as a file name may be, with characters of two and
// three bytes around where the run's own hidden name must cut its copy.
TEST(Downloader, TheLongestFileNameDownloadsWhole) {
  const std::string name = std::string(239, 'n') + "\xc3\xa9\xe2\x82\xac\xc3\xa9\xc3\xa9\xe2\x82\xac" + ".bin";
  ASSERT_EQ(name.size(), 255u);
  const std::string body = test::RandomBytes(20000);
  Peer model(test::kModelPort);
  // The request line carries the bytes outside ASCII escaped.
  model.On("GET", "/files/model_trellane_" + std::string(239, 'n') + "%c3%a9%e2%82%ac%c3%a9%c3%a9%e2%82%ac.bin",
           Reply::File(body));
  TempDir tmp;

  RunResult r = Drive(kModelUrl + "/files/model_trellane_" + name, tmp.path());

  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nDownload complete!\n")) << r.out;
  EXPECT_EQ(test::Listing(tmp.path()), std::vector<std::string>{name});
  EXPECT_TRUE(test::ReadFile(tmp.path() + "/" + name) == body);
}

TEST(Downloader, AUrlEndingInASlashFailsBeforeAnyRequest) {
  Peer model(test::kModelPort);
  TempDir tmp;
  const std::string dir = tmp.path() + "/m";

  RunResult r = Drive(kModelUrl + "/files/", dir);

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Opening(dir) + "open " + dir + ": Is a directory\n");
  EXPECT_TRUE(model.Requests().empty());
  EXPECT_EQ(test::Listing(tmp.path()), std::vector<std::string>{"m"});
  EXPECT_TRUE(test::IsEmptyDirectory(dir));
}

TEST(Downloader, AStatusOtherThanOkIsReportedAndNothingIsTouched) {
  Peer model(test::kModelPort);
  model.On("GET", kFilePath, Reply::Json("{}", 404));
  RenameService local;
  TempDir tmp;
  std::ofstream(tmp.path() + "/demo.bin") << "good copy";

  RunResult r = Drive(kFileUrl, tmp.path());

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Opening(tmp.path()) + "Trellane server is not found\n");
  EXPECT_TRUE(local.peer.Requests("POST", kRenamePath).empty());
  EXPECT_EQ(test::Listing(tmp.path()), std::vector<std::string>{"demo.bin"});
  EXPECT_EQ(test::ReadFile(tmp.path() + "/demo.bin"), "good copy");
}

TEST(Downloader, AnUnreachableModelHostIsANetworkFailure) {
  TempDir home;
  RunResult r = Drive(kFileUrl, "", {.env = {{"HOME", home.path()}}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            Opening("/var/opt/trellane_models") + "Please check your network connection or configured domain name\n");
  EXPECT_TRUE(test::IsEmptyDirectory(home.path() + "/.cache/trellane"));
}

TEST(Downloader, ACutConnectionFailsAndSpoilsNoEarlierCopy) {
  for (bool chunked : {false, true}) {
    Peer model(test::kModelPort);
    Reply cut = Reply::File(test::RandomBytes(300000));
    cut.cut_after = 100000;
    cut.chunked = chunked;
    model.On("GET", kFilePath, cut);
    TempDir tmp;
    std::ofstream(tmp.path() + "/demo.bin") << "good copy";

    RunResult r = Drive(kFileUrl, tmp.path());

    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Contains(r.out, "\nDownload failed. error:  ")) << r.out;
    EXPECT_TRUE(TrackerLine(r.out).starts_with("Downloading [demo.bin] ... fail! [100.00KB in ")) << r.out;
    EXPECT_FALSE(Contains(r.out, "Download complete!"));
    EXPECT_EQ(test::Listing(tmp.path()), std::vector<std::string>{"demo.bin"});
    EXPECT_EQ(test::ReadFile(tmp.path() + "/demo.bin"), "good copy");
  }
}

TEST(Downloader, WithoutAStatedLengthTheBarHasNoTotal) {
  Peer model(test::kModelPort);
  Reply slow = Reply::File("0123456789abcdefghij");
  slow.chunked = true;
  slow.byte_delay = std::chrono::milliseconds(40);
  model.On("GET", kFilePath, slow);
  TempDir tmp;

  RunResult r = Drive(kFileUrl, tmp.path());

  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Contains(r.out, "Downloading [demo.bin] ...  ???  [")) << r.out;
  EXPECT_TRUE(Contains(r.out, "<#>")) << r.out;
  EXPECT_TRUE(TrackerLine(r.out).starts_with("Downloading [demo.bin] ... done! [20B in ")) << r.out;
  EXPECT_EQ(test::ReadFile(tmp.path() + "/demo.bin"), "0123456789abcdefghij");
}

// A refused rename, or one that cannot be sent, leaves the complete file in
// the cache, at the path the request named; only 200 grants the rename, any
// other status, even one of success, refuses it.
TEST(Downloader, ARefusedOrUnsentRenameKeepsTheCompleteFileInTheCache) {
  struct Case {
    std::optional<int> status;  // none: nobody listens
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {500, "The download failed, please try again later"},
           {202, "The download failed, please try again later"},
           {204, "The download failed, please try again later"},
           {std::nullopt, "Please check your network connection or configured domain name"},
       }) {
    const std::string name = c.status ? std::to_string(*c.status) : "unsent";
    const std::string body = test::RandomBytes(40000);
    Peer model(test::kModelPort);
    model.On("GET", kFilePath, Reply::File(body));
    std::optional<RenameService> local;
    if (c.status) local.emplace(*c.status);
    TempDir home;

    RunResult r = Drive(kFileUrl, "", {.env = {{"HOME", home.path()}}});

    EXPECT_EQ(r.status, 1) << name;
    EXPECT_TRUE(r.out.ends_with("]\n" + c.error + "\n")) << name << "\n" << r.out;
    EXPECT_TRUE(TrackerLine(r.out).starts_with("Downloading [demo.bin] ... done! [")) << name << "\n" << r.out;
    EXPECT_FALSE(Contains(r.out, "Download complete!")) << name;
    const std::string cache = home.path() + "/.cache/trellane";
    if (local) {
      auto renames = local->peer.Requests("POST", kRenamePath);
      ASSERT_EQ(renames.size(), 1u) << name;
      EXPECT_EQ(renames[0].body, "{\"src\":\"" + cache + "/demo.bin\",\"dst\":\"/var/opt/trellane_models/demo.bin\"}");
      EXPECT_TRUE(local->Seen() == body) << name << ": the service was offered the whole file";
    }
    EXPECT_EQ(test::Listing(cache), std::vector<std::string>{"demo.bin"}) << name;
    EXPECT_TRUE(test::ReadFile(cache + "/demo.bin") == body) << name << ": the cached file is not whole";
  }
}

TEST(Downloader, AnUnwritableDirectoryIsTheReturnedError) {
  Peer model(test::kModelPort);
  model.On("GET", kFilePath, Reply::File("abc"));
  TempDir tmp;
  const std::string ro = tmp.path() + "/ro";
  ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);
  // The temp dir must stay reachable without privileges.
  chmod(tmp.path().c_str(), 0755);

  RunResult in_it = DriveUnprivileged(kFileUrl, ro);
  EXPECT_EQ(in_it.status, 1);
  EXPECT_EQ(SameParts(in_it.out), Opening(ro) + "open " + ro + "/.demo.bin.XXXXXX.part: Permission denied\n");

  RunResult below_it = DriveUnprivileged(kFileUrl, ro + "/sub");
  EXPECT_EQ(below_it.status, 1);
  EXPECT_EQ(below_it.out, Opening(ro + "/sub") + "mkdir " + ro + "/sub: Permission denied\n");

  EXPECT_TRUE(model.Requests().empty());
  EXPECT_TRUE(test::IsEmptyDirectory(ro));
}

TEST(Downloader, ADirectoryAtTheFilePathIsTheReturnedError) {
  Peer model(test::kModelPort);
  model.On("GET", kFilePath, Reply::File("abc"));
  TempDir tmp;
  ASSERT_EQ(mkdir((tmp.path() + "/demo.bin").c_str(), 0755), 0);

  RunResult r = Drive(kFileUrl, tmp.path());

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Opening(tmp.path()) + "open " + tmp.path() + "/demo.bin: Is a directory\n");
  EXPECT_TRUE(model.Requests().empty());
  EXPECT_EQ(test::Listing(tmp.path()), std::vector<std::string>{"demo.bin"});
}

TEST(Downloader, AVanishedDirectoryFailsTheOpen) {
  TempDir tmp;
  const std::string dir = tmp.path() + "/m";
  Peer model(test::kModelPort);
  model.On("GET", kFilePath, [&](const test::SeenRequest&) {
    std::filesystem::remove_all(dir);
    return Reply::File("abc");
  });

  RunResult r = Drive(kFileUrl, dir);

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(SameParts(r.out),
            Opening(dir) + "Failed to open file:  open " + dir + "/.demo.bin.XXXXXX.part: No such file or directory\n");
}

// Whoever may write in the directory puts a symlink in place of the run's
// own file, before the body comes or while it streams: to a file elsewhere,
// or to the run's own file after moving it away. The body never reaches a
// file elsewhere, the symlink is neither put in place nor removed (it is not
// the run's), the progress line ends in "fail!", and the earlier copy stays.
TEST(Downloader, ASymlinkPutInPlaceOfThePartIsNeverWrittenNorPlaced) {
  struct Case {
    const char* name;
    bool mid_body;
    bool to_the_part;     // the part moved away and the symlink made to it
    std::string out_end;  // after the directory's path
  };
  for (const Case& c : std::vector<Case>{
           {"before the body", false, false,
            "Failed to open file:  open DIR/.demo.bin.XXXXXX.part: No such file or directory\n"},
           {"mid-body", true, false, "rename DIR/.demo.bin.XXXXXX.part: replaced by another file\n"},
           {"mid-body, moved away", true, true, "rename DIR/.demo.bin.XXXXXX.part: replaced by another file\n"},
       }) {
    TempDir tmp, elsewhere;
    const std::string outside = elsewhere.path() + "/precious", moved = tmp.path() + "/moved";
    std::ofstream(outside) << "precious";
    std::ofstream(tmp.path() + "/demo.bin") << "good copy";
    std::string part_path;
    auto plant = [&] {
      const std::string part = PartIn(tmp.path()), planted = tmp.path() + "/planted";
      if (part.empty()) return false;
      part_path = part;
      if (c.to_the_part && std::rename(part.c_str(), moved.c_str()) != 0) return false;
      return symlink((c.to_the_part ? moved : outside).c_str(), planted.c_str()) == 0 &&
             std::rename(planted.c_str(), part.c_str()) == 0;
    };
    Peer model(test::kModelPort);
    std::atomic<bool> planted_early{false};
    model.On("GET", kFilePath, [&](const test::SeenRequest&) {
      if (!c.mid_body) planted_early = plant();
      Reply slow = Reply::File(test::RandomBytes(3000));
      slow.byte_delay = std::chrono::milliseconds(c.mid_body ? 1 : 0);
      return slow;
    });

    RunResult r;
    std::thread run([&] { r = Drive(kFileUrl, tmp.path()); });
    bool planted = planted_early;
    if (c.mid_body) {
      for (int i = 0; i < 1000 && !planted; ++i) {
        std::error_code ec;
        const std::string part = PartIn(tmp.path());
        if (!part.empty() && std::filesystem::file_size(part, ec) > 0 && !ec) {
          planted = plant();
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
    }
    run.join();
    if (!c.mid_body) planted = planted_early;

    ASSERT_TRUE(planted) << c.name;
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out;
    std::string out = SameParts(r.out);
    for (std::size_t at; (at = out.find(tmp.path())) != std::string::npos;) out.replace(at, tmp.path().size(), "DIR");
    EXPECT_TRUE(out.ends_with(c.out_end)) << c.name << "\n" << r.out;
    if (c.mid_body) {
      EXPECT_TRUE(TrackerLine(r.out).starts_with("Downloading [demo.bin] ... fail! [")) << r.out;
    }
    EXPECT_FALSE(Contains(r.out, "Download complete!")) << c.name;
    EXPECT_EQ(test::ReadFile(outside), "precious") << c.name;
    std::vector<std::string> left{".demo.bin.XXXXXX.part", "demo.bin"};
    if (c.to_the_part) left.push_back("moved");
    std::vector<std::string> listed;
    for (const auto& name : test::Listing(tmp.path())) listed.push_back(SameParts(name));
    EXPECT_EQ(listed, left) << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(part_path)) << c.name << ": the symlink is not the run's to remove";
    EXPECT_FALSE(std::filesystem::is_symlink(tmp.path() + "/demo.bin")) << c.name;
    EXPECT_EQ(test::ReadFile(tmp.path() + "/demo.bin"), "good copy") << c.name;
    if (c.to_the_part) {
      EXPECT_EQ(test::ReadFile(moved).size(), 3000u) << c.name;
    }
  }
}

TEST(Downloader, AFullDiskFailsTheCopyAndLeavesNoPart) {
  Peer model(test::kModelPort);
  model.On("GET", kFilePath, Reply::File(test::RandomBytes(1000000)));
  TempDir tmp;
  std::ofstream(tmp.path() + "/demo.bin") << "good copy";

  // A file size limit stands in for the full disk: writes past it fail with
  // EFBIG once the signal it would raise is ignored.
  std::vector<std::string> args{"-c", "trap '' XFSZ; ulimit -f 128; exec \"$0\" \"$@\""};
  for (auto& word : test::CommandFor(VELK_DOWNLOAD_DRIVER)) args.push_back(word);
  args.insert(args.end(), {kFileUrl, tmp.path()});
  RunResult r = test::RunProgram("/bin/sh", args);

  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Contains(SameParts(r.out),
                       "\nDownload failed. error:  write " + tmp.path() + "/.demo.bin.XXXXXX.part: File too large\n"))
      << r.out;
  EXPECT_TRUE(TrackerLine(r.out).starts_with("Downloading [demo.bin] ... fail! [")) << r.out;
  EXPECT_EQ(test::Listing(tmp.path()), std::vector<std::string>{"demo.bin"});
  EXPECT_EQ(test::ReadFile(tmp.path() + "/demo.bin"), "good copy");
}

// The screen of a real terminal at the end: the tracker's final line, and
// after a failure its reason too, which no redraw may have moved up over.
TEST(Downloader, TheTerminalEndsWithTheFinalLineAndAnyReason) {
  struct Case {
    const char* name;
    std::optional<std::size_t> cut_after;
    std::string final_line;  // its start
    std::string next_line;   // whole, or its start when it ends in a blank
    std::string exit_line;
  };
  for (const Case& c : std::vector<Case>{
           {"done", std::nullopt, "Downloading [demo.bin] ... done! [40B in ", "Download complete!", "EXIT=0"},
           // Cut after more than one redraw, so that a running line was drawn
           // before the reason came.
           {"cut", 24, "Downloading [demo.bin] ... fail! [24B in ", "Download failed. error:  ", "EXIT=1"},
       }) {
    Peer model(test::kModelPort);
    Reply slow = Reply::File(std::string(40, 'x'));
    slow.byte_delay = std::chrono::milliseconds(25);
    slow.cut_after = c.cut_after;
    model.On("GET", kFilePath, slow);
    TempDir tmp;
    const std::string socket = tmp.path() + "/tmux.sock";
    const std::string dir = tmp.path() + "/m";
    const std::string command =
        test::CommandLineFor(VELK_DOWNLOAD_DRIVER) + " " + kFileUrl + " " + dir + "; echo EXIT=$?; sleep 60";
    RunOptions env{.env = {{"TERM", "xterm-256color"}}};

    RunResult started = test::RunProgram(
        "/usr/bin/tmux", {"-S", socket, "new-session", "-d", "-s", "dl", "-x", "120", "-y", "20", command}, env);
    ASSERT_EQ(started.status, 0) << started.err;
    std::string screen;
    for (int i = 0; i < 200 && !Contains(screen, "EXIT="); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      screen = test::RunProgram("/usr/bin/tmux", {"-S", socket, "capture-pane", "-p", "-t", "dl"}, env).out;
    }
    test::RunProgram("/usr/bin/tmux", {"-S", socket, "kill-server"}, env);

    std::vector<std::string> lines;
    for (const auto& line : ScreenLines(screen)) {
      if (!line.empty()) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 4u) << c.name << "\n" << screen;
    EXPECT_EQ(lines[0], "Downloading model from " + kModelUrl + " to directory: " + dir);
    EXPECT_TRUE(lines[1].starts_with(c.final_line)) << c.name << "\n" << screen;
    EXPECT_TRUE(lines[1].ends_with("B/s]")) << c.name << "\n" << screen;
    if (c.next_line.ends_with(' ')) {
      EXPECT_TRUE(lines[2].starts_with(c.next_line) && lines[2].size() > c.next_line.size()) << c.name << "\n"
                                                                                             << screen;
    } else {
      EXPECT_EQ(lines[2], c.next_line) << c.name;
    }
    EXPECT_EQ(lines[3], c.exit_line) << c.name;
    const std::vector<std::string> left =
        c.cut_after ? std::vector<std::string>{} : std::vector<std::string>{"demo.bin"};
    EXPECT_EQ(test::Listing(dir), left) << c.name;
  }
}

}  // namespace
}  // namespace velk
