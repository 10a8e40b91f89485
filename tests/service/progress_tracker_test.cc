// ctest-labels: threads
#include "service/progress_tracker.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "service/progress_display.h"

namespace velk::progress {
namespace {

// Appending is the only way to start a tracker's clock.
std::shared_ptr<Tracker> Appended(ProgressDisplay& display, std::int64_t total) {
  // Each call makes a new tracker, shared so that both the test and the display hold it.
  auto t = std::make_shared<Tracker>("Downloading [t]", total);
  display.AppendTracker(t);
  return t;
}

TEST(ProgressTracker, AppendingStartsTheClock) {
  ProgressDisplay display(DisplaySettings{});
  // Reading the clock on both sides of the call bounds where the start time may fall.
  const auto before = Clock::now();
  auto t = Appended(display, 10);
  const auto after = Clock::now();
  const auto s = t->Snapshot();
  EXPECT_EQ(s.state, TrackerState::kRunning);
  EXPECT_GE(s.start, before);
  EXPECT_LE(s.start, after);
  EXPECT_EQ(s.message, "Downloading [t]");
}

// Only the tracker's owner knows whether the bytes it counted make a whole
// file: reaching or passing the total leaves it running, so that a failure
// found after the last byte still marks it failed.
TEST(ProgressTracker, ReachingTheTotalLeavesItRunningUntilMarked) {
  for (const bool fails : {false, true}) {
    ProgressDisplay display(DisplaySettings{});
    auto t = Appended(display, 1000);
    t->Add(400);
    t->Add(600);
    EXPECT_TRUE(t->Running()) << fails;
    // Passing the total is counted as well: the value reaches 1050 while the tracker still runs.
    t->Add(50);
    EXPECT_TRUE(t->Running()) << fails;
    EXPECT_EQ(t->Snapshot().value, 1050);
    if (fails) {
      t->MarkFailed();
    } else {
      t->MarkDone();
    }
    // After marking, further amounts are dropped, and the total has become the counted value,
    // 1050, not the stated 1000.
    t->Add(5);
    t->MarkFailed();  // no effect once done or failed
    const auto s = t->Snapshot();
    EXPECT_EQ(s.state, fails ? TrackerState::kFailed : TrackerState::kDone);
    EXPECT_EQ(s.value, 1050);
    EXPECT_EQ(s.total, 1050);
    EXPECT_GE(s.stop, s.start);
  }
}

TEST(ProgressTracker, WithoutTotalOnlyMarkingFinishes) {
  ProgressDisplay display(DisplaySettings{});
  auto t = Appended(display, 0);
  t->Add(1'000'000);
  EXPECT_TRUE(t->Running());
  t->MarkDone();
  const auto s = t->Snapshot();
  EXPECT_EQ(s.state, TrackerState::kDone);
  // With no stated total, marking sets the total to whatever was counted.
  EXPECT_EQ(s.total, 1'000'000);
  EXPECT_GE(s.stop, s.start);
}

TEST(ProgressTracker, MarkingDoneSetsTheTotalToTheValue) {
  ProgressDisplay display(DisplaySettings{});
  auto t = Appended(display, 500);
  t->Add(200);
  t->MarkDone();
  const auto s = t->Snapshot();
  EXPECT_EQ(s.state, TrackerState::kDone);
  // Marking done below the stated total still finishes it, and 200 replaces 500 as the total.
  EXPECT_EQ(s.total, 200);
  EXPECT_EQ(s.value, 200);
}

TEST(ProgressTracker, MarkingFailedStopsARunningTrackerOnce) {
  ProgressDisplay display(DisplaySettings{});
  auto t = Appended(display, 500);
  t->Add(123);
  t->MarkFailed();
  const auto first = t->Snapshot();
  EXPECT_EQ(first.state, TrackerState::kFailed);
  EXPECT_EQ(first.total, 123);
  EXPECT_GE(first.stop, first.start);
  t->Add(7);
  t->MarkFailed();
  const auto second = t->Snapshot();
  EXPECT_EQ(second.value, 123);
  // The stop time is kept from the first mark, so a second call leaves it unchanged.
  EXPECT_EQ(second.stop, first.stop);
}

TEST(ProgressTracker, CountsEveryAmountWhileAnotherThreadReads) {
  ProgressDisplay display(DisplaySettings{});
  auto t = Appended(display, 0);
  std::thread writer([&] {
    for (int i = 0; i < 10000; ++i) t->Add(3);
    t->MarkDone();
  });
  std::int64_t last = 0;
  // The reader spins while the writer works; each snapshot must be at least the one before, and at
  // the end all 10000 adds of 3 must be there, 30000.
  while (t->Running()) {
    const auto s = t->Snapshot();
    EXPECT_GE(s.value, last);  // never goes back
    last = s.value;
  }
  writer.join();
  EXPECT_EQ(t->Snapshot().value, 30000);
}

}  // namespace
}  // namespace velk::progress
