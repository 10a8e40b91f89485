// ctest-labels: threads
#include "service/progress_display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/progress_text.h"

namespace velk::progress {
namespace {

using namespace std::chrono_literals;

constexpr const char* kUpAndErase = "\x1b[A\x1b[K";

// Output of a display captured through a pipe: the test reads as the render
// thread writes, so it can wait for redraws without guessing at times.
class Captured {
 public:
  Captured() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_ = fds[0];
    out_ = fdopen(fds[1], "w");
  }
  ~Captured() {
    if (out_) std::fclose(out_);
    close(read_);
  }
  std::FILE* out() const { return out_; }

  // Blocks until `count` lines have arrived in all.
  void WaitForLines(std::size_t count) {
    while (Lines() < count) ASSERT_TRUE(ReadSome()) << "output ended early: " << text_;
  }

  // Everything written, once the writer is done with the output.
  std::string All() {
    std::fclose(out_);
    out_ = nullptr;
    while (ReadSome()) {
    }
    return text_;
  }

 private:
  std::size_t Lines() const { return static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n')); }
  bool ReadSome() {
    char buf[4096];
    const ssize_t n = read(read_, buf, sizeof buf);
    if (n <= 0) return false;
    text_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int read_ = -1;
  std::FILE* out_ = nullptr;
  std::string text_;
};

// The frames of a render: the first one plain, every later one moving back
// over the line before it. Fails when the control sequences are not so.
std::vector<std::string> Frames(const std::string& output) {
  std::vector<std::string> frames;
  std::size_t pos = 0;
  while (pos < output.size()) {
    std::size_t end = output.find('\n', pos);
    EXPECT_NE(end, std::string::npos) << "unterminated line";
    if (end == std::string::npos) break;
    std::string line = output.substr(pos, end - pos);
    if (!frames.empty()) {
      EXPECT_EQ(line.rfind(kUpAndErase, 0), 0u) << line;
      line.erase(0, std::string(kUpAndErase).size());
    }
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    frames.push_back(line);
    pos = end + 1;
  }
  return frames;
}

DisplaySettings AutoStop() {
  DisplaySettings settings;
  settings.auto_stop = true;
  return settings;
}

TEST(ProgressDisplay, RedrawsInPlaceAndStopsByItselfOnceDone) {
  Captured cap;
  ProgressDisplay display(AutoStop(), cap.out());
  std::thread render([&] { display.Render(); });
  auto t = std::make_shared<Tracker>("Downloading [demo.bin]", 0);
  display.AppendTracker(t);
  cap.WaitForLines(3);
  t->Add(1500);
  t->MarkDone();
  render.join();

  const auto frames = Frames(cap.All());
  ASSERT_GE(frames.size(), 4u);
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
    // One step of the marker per redraw, starting at the left end.
    const std::string bar = BarText(0, 0, 25, BouncePosition(static_cast<std::int64_t>(i), 23));
    EXPECT_EQ(frames[i].rfind("Downloading [demo.bin] ...  ???  " + bar + " [", 0), 0u) << frames[i];
  }
  const std::string& last = frames.back();
  EXPECT_EQ(last.rfind("Downloading [demo.bin] ... done! [1.50KB in ", 0), 0u) << last;
  EXPECT_EQ(last.find("ETA"), std::string::npos);
  EXPECT_EQ(last.substr(last.size() - 3), "/s]");
}

TEST(ProgressDisplay, AFailedTrackerGetsOneFinalLine) {
  Captured cap;
  ProgressDisplay display(AutoStop(), cap.out());
  auto t = std::make_shared<Tracker>("Downloading [demo.bin]", 100);
  display.AppendTracker(t);
  t->Add(30);
  t->MarkFailed();
  std::thread render([&] { display.Render(); });
  render.join();

  const auto frames = Frames(cap.All());
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].rfind("Downloading [demo.bin] ... fail! [30B in ", 0), 0u) << frames[0];
}

// The last byte counted is not yet a whole file: the line stays running at
// 100% until the tracker is marked, and a failure then still reads "fail!".
TEST(ProgressDisplay, ReachingTheTotalDrawsTheFullBarUntilMarked) {
  for (const bool fails : {false, true}) {
    Captured cap;
    ProgressDisplay display(AutoStop(), cap.out());
    std::thread render([&] { display.Render(); });
    auto t = std::make_shared<Tracker>("Downloading [m.bin]", 2000);
    display.AppendTracker(t);
    t->Add(1000);
    cap.WaitForLines(1);
    t->Add(1000);
    cap.WaitForLines(3);
    if (fails) {
      t->MarkFailed();
    } else {
      t->MarkDone();
    }
    render.join();

    const auto frames = Frames(cap.All());
    ASSERT_GE(frames.size(), 4u) << fails;
    EXPECT_EQ(frames.front().rfind("Downloading [m.bin] ... 50.00% [###########............] [1.00KB in ", 0), 0u)
        << frames.front();
    EXPECT_EQ(
        frames[frames.size() - 2].rfind("Downloading [m.bin] ... 100.00% [#######################] [2.00KB in ", 0), 0u)
        << frames[frames.size() - 2];
    const std::string final_line =
        fails ? "Downloading [m.bin] ... fail! [2.00KB in " : "Downloading [m.bin] ... done! [2.00KB in ";
    EXPECT_EQ(frames.back().rfind(final_line, 0), 0u) << frames.back();
  }
}

// A tracker that fails while the display runs ends the display by itself,
// its final line the last thing drawn: the downloader waits for Render to
// return before it tells why.
TEST(ProgressDisplay, AFailureWhileRenderingEndsItWithTheFinalLine) {
  Captured cap;
  ProgressDisplay display(AutoStop(), cap.out());
  std::thread render([&] { display.Render(); });
  auto t = std::make_shared<Tracker>("Downloading [demo.bin]", 100);
  display.AppendTracker(t);
  t->Add(30);
  cap.WaitForLines(2);
  t->MarkFailed();
  render.join();

  const auto frames = Frames(cap.All());
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames.back().rfind("Downloading [demo.bin] ... fail! [30B in ", 0), 0u) << frames.back();
}

TEST(ProgressDisplay, StopBeforeRenderBeginsEndsItWithoutDrawing) {
  Captured cap;
  ProgressDisplay display(AutoStop(), cap.out());
  display.AppendTracker(std::make_shared<Tracker>("Downloading [x]", 0));
  display.Stop();
  std::thread render([&] { display.Render(); });
  render.join();
  EXPECT_EQ(cap.All(), "");
}

TEST(ProgressDisplay, StopWithoutTrackerDrawsNothing) {
  Captured cap;
  ProgressDisplay display(AutoStop(), cap.out());
  std::thread render([&] { display.Render(); });
  std::this_thread::sleep_for(300ms);  // most likely inside the loop by now; either way nothing is drawn
  display.Stop();
  render.join();
  EXPECT_EQ(cap.All(), "");
}

TEST(ProgressDisplay, StopDrawsTheCurrentStateOnceMore) {
  Captured cap;
  ProgressDisplay display(AutoStop(), cap.out());
  std::thread render([&] { display.Render(); });
  auto t = std::make_shared<Tracker>("Downloading [x]", 400);
  display.AppendTracker(t);
  t->Add(100);
  cap.WaitForLines(1);
  display.Stop();
  render.join();

  const auto frames = Frames(cap.All());
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames.back().rfind("Downloading [x] ... 25.00% [#####..................] [100B in ", 0), 0u)
      << frames.back();
  EXPECT_TRUE(t->Running());
}

TEST(ProgressDisplay, RendersOnlyOnce) {
  Captured cap;
  ProgressDisplay display(AutoStop(), cap.out());
  auto t = std::make_shared<Tracker>("Downloading [x]", 0);
  display.AppendTracker(t);
  t->MarkDone();
  display.Render();
  display.Render();  // already stopped: returns without drawing
  EXPECT_EQ(Frames(cap.All()).size(), 1u);
}

TEST(ProgressDisplay, OutsideATerminalLinesAreWholeAndTheMessageCleaned) {
  Captured cap;
  ProgressDisplay display(AutoStop(), cap.out());
  const std::string name(300, 'n');
  auto t = std::make_shared<Tracker>("Downloading [" + name + "\t\r]", 0);
  display.AppendTracker(t);
  t->MarkFailed();
  display.Render();
  const auto frames = Frames(cap.All());
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].rfind("Downloading [" + name + "    ] ... fail! [0B in ", 0), 0u) << frames[0];
}

TEST(ProgressDisplay, LinesAreCutToTheMeasuredWidth) {
  Captured cap;
  DisplaySettings settings = AutoStop();
  settings.width = [] { return std::optional<int>(20); };
  ProgressDisplay display(settings, cap.out());
  std::thread render([&] { display.Render(); });
  auto t = std::make_shared<Tracker>("Downloading [\u65e5\u672c\u8a9e.bin]", 0);
  display.AppendTracker(t);
  cap.WaitForLines(2);
  t->MarkDone();
  render.join();

  const std::string output = cap.All();
  const auto frames = Frames(output);
  ASSERT_GE(frames.size(), 3u);
  // 13 columns of "Downloading [", then three two-column characters fit.
  for (const auto& f : frames) EXPECT_EQ(f, "Downloading [\u65e5\u672c\u8a9e.");
  EXPECT_EQ(output.rfind("\n\x1b[A\x1b[K") + 7, output.rfind("Downloading"));  // escapes never cut
}

// Columns that a terminal gives a frame made of ASCII and the three emoji
// below, which it draws two columns wide.
int Columns(const std::string& frame) {
  int columns = 0;
  for (std::size_t i = 0; i < frame.size();) {
    const bool emoji =
        frame.compare(i, 3, "\u2705") == 0 || frame.compare(i, 3, "\u26a1") == 0 || frame.compare(i, 3, "\u2b50") == 0;
    EXPECT_TRUE(emoji || static_cast<unsigned char>(frame[i]) < 0x80) << frame;
    columns += emoji ? 2 : 1;
    i += emoji ? 3 : 1;
  }
  return columns;
}

// A name of wide emoji on a narrow terminal: every frame fits on its row, so
// the cursor-up of the next redraw lands on it and no stale row is left.
TEST(ProgressDisplay, WideCharactersAreCutByTheColumnsTheyTake) {
  std::string name;
  for (int i = 0; i < 8; ++i) name += "\u2705\u26a1\u2b50";
  for (int width : {50, 60}) {
    Captured cap;
    DisplaySettings settings = AutoStop();
    settings.width = [width] { return std::optional<int>(width); };
    ProgressDisplay display(settings, cap.out());
    std::thread render([&] { display.Render(); });
    auto t = std::make_shared<Tracker>("Downloading [" + name + "]", 0);
    display.AppendTracker(t);
    cap.WaitForLines(2);
    t->MarkDone();
    render.join();

    const auto frames = Frames(cap.All());
    ASSERT_GE(frames.size(), 3u) << width;
    // "Downloading [" takes 13 columns; then as many two-column characters
    // as fit.
    const std::string want = "Downloading [" + name.substr(0, static_cast<std::size_t>((width - 13) / 2) * 3);
    for (const auto& f : frames) {
      EXPECT_LE(Columns(f), width) << f;
      EXPECT_EQ(f, want) << width;
    }
  }
}

TEST(ProgressDisplay, TerminalWidthIsNoneOutsideATerminal) {
  Captured cap;
  EXPECT_EQ(TerminalWidth(cap.out()), std::nullopt);
}

}  // namespace
}  // namespace velk::progress
