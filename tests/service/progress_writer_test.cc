// ctest-labels: threads
#include "service/progress_writer.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

// Takes bytes until its room runs out, then reports a partial write.
struct RoomyWriter : ByteWriter {
  std::size_t room;
  std::string taken;
  explicit RoomyWriter(std::size_t r) : room(r) {}
  WriteOutcome Write(std::string_view bytes) override {
    std::size_t n = std::min(room, bytes.size());
    taken.append(bytes.substr(0, n));
    room -= n;
    if (n < bytes.size()) return {n, Error{"no space left"}};
    return {n, std::nullopt};
  }
};

TEST(ProgressWriter, CountsWhatIsWrittenAndNothingOfAFailedWrite) {
  RoomyWriter file(10);
  progress::Tracker tracker("Downloading [x]", 0);
  ProgressWriter writer{file, tracker};

  WriteOutcome first = writer.Write("123456");
  EXPECT_EQ(first.count, 6u);
  EXPECT_FALSE(first.error);
  EXPECT_EQ(tracker.Snapshot().value, 6);

  WriteOutcome second = writer.Write("789abc");
  EXPECT_EQ(second.count, 4u);
  ASSERT_TRUE(second.error);
  EXPECT_EQ(second.error->text, "no space left");
  EXPECT_EQ(tracker.Snapshot().value, 6);  // not even the four bytes that went in
  EXPECT_EQ(file.taken, "123456789a");
}

// The last byte written is not yet a whole file (its end, its sync and its
// place are still to come): the tracker runs on until it is marked.
TEST(ProgressWriter, ReachingTheStatedLengthLeavesTheTrackerRunning) {
  RoomyWriter file(100);
  progress::Tracker tracker("Downloading [x]", 8);
  ProgressWriter writer{file, tracker};
  writer.Write("1234");
  EXPECT_TRUE(tracker.Running());
  writer.Write("5678");
  EXPECT_TRUE(tracker.Running());
  EXPECT_EQ(tracker.Snapshot().value, 8);
  tracker.MarkFailed();
  EXPECT_EQ(tracker.Snapshot().state, progress::TrackerState::kFailed);
}

}  // namespace
}  // namespace velk
