// ctest-labels: threads
#include "service/progress_text.h"

#include <gtest/gtest.h>

namespace velk::progress {
namespace {

using namespace std::chrono_literals;

// Units step by 1000, not 1024, with two decimals from KB up; 999'999 is 999.999KB, which rounds
// to 1000.00KB without moving on to MB, and PB is the last unit, so 2e18 bytes stay 2000.00PB.
TEST(ProgressText, ByteAmountsUseDecimalUnits) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0B"},
      {512, "512B"},
      {999, "999B"},
      {1000, "1.00KB"},
      {1500, "1.50KB"},
      {999'999, "1000.00KB"},
      {23'456'789, "23.46MB"},
      {292'800'000, "292.80MB"},
      {1'000'000'000, "1.00GB"},
      {1'250'000'000'000, "1.25TB"},
      {1'500'000'000'000'000, "1.50PB"},
      {2'000'000'000'000'000'000, "2000.00PB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(ByteAmount(bytes), text) << bytes;
}

// Sub-second values take ns, µs or ms with only the digits needed, while longer ones chain h, m
// and s with no day unit, so 26h plus 1s plus 1ns keeps every nanosecond.
TEST(ProgressText, DurationTexts) {
  const std::pair<std::chrono::nanoseconds, const char*> cases[] = {
      {0ns, "0s"},
      {7ns, "7ns"},
      {1us, "1\u00b5s"},
      {1500ns, "1.5\u00b5s"},
      {1ms, "1ms"},
      {850500us, "850.5ms"},
      {12345678us, "12.345678s"},
      {29281ms, "29.281s"},
      {17s, "17s"},
      {60s, "1m0s"},
      {125250ms, "2m5.25s"},
      {3603500ms, "1h0m3.5s"},
      {3600s, "1h0m0s"},
      {26h + 1s + 1ns, "26h0m1.000000001s"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(DurationText(d), text) << d.count();
  EXPECT_EQ(std::string(DurationText(1us)), "1\xc2\xb5s");  // the micro sign, U+00B5
}

// Ties go up: 12345678500ns is exactly half a microsecond past 12345678us and becomes 12345679us,
// while one nanosecond less rounds down.
TEST(ProgressText, RoundingTakesHalvesUp) {
  EXPECT_EQ(RoundDuration(12345678499ns, 1us), 12345678us);
  EXPECT_EQ(RoundDuration(12345678500ns, 1us), 12345679us);
  EXPECT_EQ(RoundDuration(29281499us, 1ms), 29281ms);
  EXPECT_EQ(RoundDuration(16500ms, 1s), 17s);
  EXPECT_EQ(RoundDuration(16499ms, 1s), 16s);
}

// A single-digit percentage gains a leading space so the column keeps its width, and a zero total
// gives an unknown mark instead of a division.
TEST(ProgressText, Percentage) {
  EXPECT_EQ(PercentText(42170, 100000), "42.17%");
  EXPECT_EQ(PercentText(5, 100), " 5.00%");
  EXPECT_EQ(PercentText(100, 100), "100.00%");
  EXPECT_EQ(PercentText(0, 100), " 0.00%");
  EXPECT_EQ(PercentText(12, 0), " ??? ");
}

// Width 25 counts the brackets, leaving 23 cells, and filled cells are floored: 4217/10000 of 23
// is 9.69, drawn as 9, and 99% gives 22.77, drawn as 22, so only the full value fills every cell.
TEST(ProgressText, BarWithTotalFillsWholeCells) {
  EXPECT_EQ(BarText(0, 100, 25, 0), "[.......................]");
  EXPECT_EQ(BarText(4217, 10000, 25, 0), "[#########..............]");
  EXPECT_EQ(BarText(99, 100, 25, 0), "[######################.]");
  EXPECT_EQ(BarText(100, 100, 25, 0), "[#######################]");
  EXPECT_EQ(BarText(100, 100, 25, 0).size(), 25u);
}

// The three-character marker has 21 places in 23 cells, so it runs from 0 to 20 and back in a
// 40-step cycle: step 21 is at 19 and step 40 is at 0 again.
TEST(ProgressText, MarkerWithoutTotalBouncesBetweenTheEnds) {
  EXPECT_EQ(BarText(5, 0, 25, 0), "[<#>....................]");
  EXPECT_EQ(BarText(5, 0, 25, 1), "[.<#>...................]");
  EXPECT_EQ(BarText(5, 0, 25, 20), "[....................<#>]");
  const std::pair<std::int64_t, int> steps[] = {{0, 0},  {1, 1},  {19, 19}, {20, 20}, {21, 19},
                                                {39, 1}, {40, 0}, {41, 1},  {60, 20}};
  for (const auto& [step, position] : steps) EXPECT_EQ(BouncePosition(step, 23), position) << step;
}

TEST(ProgressText, EtaPart) {
  // p = 42: 12.345678s / 42 * 58 = 17.05s.
  EXPECT_EQ(EtaPart(42170, 100000, 12345678us), "; ~ETA: 17s");
  // p is the whole-number part: 99.9% counts as 99.
  EXPECT_EQ(EtaPart(999, 1000, 990s), "; ~ETA: 10s");
  // 1600ms / 50 * 50 is 1.6s, which rounds to 2s and is shown; an estimate that rounds to 1s is
  // dropped.
  EXPECT_EQ(EtaPart(50, 100, 1600ms), "; ~ETA: 2s");
  EXPECT_EQ(EtaPart(50, 100, 1400ms), "");  // rounds to 1s: not shown
  EXPECT_EQ(EtaPart(50, 100, 1s), "");
  EXPECT_EQ(EtaPart(9, 1000, 100s), "");            // p = 0
  EXPECT_EQ(EtaPart(5000, 0, 100s), "");            // no total
  EXPECT_EQ(EtaPart(1, 3, 1h), "; ~ETA: 2h1m49s");  // 3600s / 33 * 67
}

TEST(ProgressText, SpeedPart) {
  // 123450000 bytes over 12.345678s is 9999450B/s, which rounds to 10.00MB/s.
  EXPECT_EQ(SpeedPart(123'450'000, 12345678us), "; 10.00MB/s");
  EXPECT_EQ(SpeedPart(1, 1500ns), "; 500.00KB/s");  // 1500ns rounds to 2µs
  EXPECT_EQ(SpeedPart(7, 3s), "; 2B/s");            // fraction dropped
  EXPECT_EQ(SpeedPart(0, 1s), "; 0B/s");
  EXPECT_EQ(SpeedPart(1, 1499ns), "");  // rounds to 1µs: not yet
  EXPECT_EQ(SpeedPart(1, 0ns), "");
}

TEST(ProgressText, MessageLosesTabsAndCarriageReturns) {
  // Each tab becomes four spaces and each carriage return is removed, while the newline stays.
  EXPECT_EQ(CleanMessage("a\tb\r\nc\r"), "a    b\nc");
  EXPECT_EQ(CleanMessage("Downloading [demo.bin]"), "Downloading [demo.bin]");
}

TEST(ProgressText, RunningLines) {
  EXPECT_EQ(RunningLine("Downloading [demo.bin]", 123'450'000, 292'750'000, 12345678400ns, 25, 0),
            "Downloading [demo.bin] ... 42.17% [#########..............] "
            "[123.45MB in 12.345678s; ~ETA: 17s; 10.00MB/s]");
  EXPECT_EQ(RunningLine("Downloading [x]", 1500, 0, 2s, 25, 3),
            "Downloading [x] ...  ???  [...<#>.................] [1.50KB in 2s; 750B/s]");
  // At zero elapsed time neither the estimate nor the speed appears.
  EXPECT_EQ(RunningLine("Downloading [x]", 5, 100, 0ns, 25, 0),
            "Downloading [x] ...  5.00% [#......................] [5B in 0s]");
}

// The fourth argument is the time shown, rounded to the millisecond (29281400us reads 29.281s),
// and the fifth sets the speed: 292800000 bytes over 29.28s is 10.00MB/s.
TEST(ProgressText, FinalLines) {
  EXPECT_EQ(FinalLine("Downloading [demo.bin]", false, 292'800'000, 29281400us, 29280ms),
            "Downloading [demo.bin] ... done! [292.80MB in 29.281s; 10.00MB/s]");
  EXPECT_EQ(FinalLine("Downloading [demo.bin]", true, 123'450'000, 12345678us, 12345678us),
            "Downloading [demo.bin] ... fail! [123.45MB in 12.346s; 10.00MB/s]");
  // No ETA even far from the end, and the speed reflects the drawing moment.
  EXPECT_EQ(FinalLine("Downloading [e]", false, 0, 2ms, 250ms), "Downloading [e] ... done! [0B in 2ms; 0B/s]");
  EXPECT_EQ(FinalLine("Downloading [e]", false, 1000, 1s, 2s), "Downloading [e] ... done! [1.00KB in 1s; 500B/s]");
}

}  // namespace
}  // namespace velk::progress
