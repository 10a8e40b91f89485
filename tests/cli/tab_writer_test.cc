#include "cli/tab_writer.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

constexpr std::string_view kHead = "Model\tPrecision\tChipset\tBackend\n-----\t---------\t-------\t-------\n";
// The head laid out on its own: columns 7, 11 and 9 wide.
constexpr std::string_view kHeadOut = "Model  Precision  Chipset  Backend\n-----  ---------  -------  -------\n";

std::string Table(std::string_view text) {
  TabWriter w(0, 2, ' ');
  w.Write(text);
  return w.Flush();
}

TEST(TabWriter, WorkedExample) {
  EXPECT_EQ(Table(std::string(kHead) + "YOLOv6l\tFP16\tQualcomm QCS8550\tQNN2.23\n"),
            "Model    Precision  Chipset           Backend\n"
            "-----    ---------  -------           -------\n"
            "YOLOv6l  FP16       Qualcomm QCS8550  QNN2.23\n");
}

TEST(TabWriter, LayoutCases) {
  struct Case {
    std::string_view name;
    std::string rows;
    std::string want;  // after the head
  };
  const Case cases[] = {
      {"empty table", "", ""},
      {"empty cells", "M\t\tchip\t\n", "M      " + std::string(11, ' ') + "chip     \n"},
      {"tab in a value", "YO\tLO\tFP16\tchip\tbk\n", "YO     LO         FP16     chip  bk\n"},
      {"vertical tab in a value", "YO\vLO\tFP16\tchip\tbk\n", "YO     LO         FP16     chip  bk\n"},
      {"line feed after a tab", "YOLO\tFP\n16\tchip\tbk\n", "YOLO   FP\n16     chip  bk\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Table(std::string(kHead) + c.rows), std::string(kHeadOut) + c.want) << c.name;
  }
}

TEST(TabWriter, CountsCodePointsNotBytes) {
  // Six Cyrillic letters are 12 bytes but 6 wide; an invalid byte counts one.
  EXPECT_EQ(Table(std::string(kHead) + "Модель\tFP16\tc\tb\n"),
            "Model   Precision  Chipset  Backend\n"
            "-----   ---------  -------  -------\n"
            "Модель  FP16       c        b\n");
  EXPECT_EQ(Table("\xff\xfe\tx\nabc\ty\n"), "\xff\xfe   x\nabc  y\n");
}

TEST(TabWriter, LineWithFewerCellsSplitsLaterColumns) {
  EXPECT_EQ(Table("a\tb\tc\naaaa\tbbbbbb\nx\tyyyyyyy\tz\n"),
            "a     b  c\n"
            "aaaa  bbbbbb\n"
            "x     yyyyyyy  z\n");
}

TEST(TabWriter, LineWithoutTabStartsFreshLayout) {
  // A line feed inside a model name leaves a line without tabs; the lines
  // after it no longer widen the head's columns.
  EXPECT_EQ(Table(std::string(kHead) + "YO\nLONGER-NAME\tFP16\tchip\tbk\n"),
            std::string(kHeadOut) + "YO\nLONGER-NAME  FP16  chip  bk\n");
  EXPECT_EQ(Table("a\tb\n\ncccccc\td\n"), "a  b\n\ncccccc  d\n");
}

TEST(TabWriter, FormFeedEndsLineAndStartsFreshLayout) {
  EXPECT_EQ(Table("a\tb\fcccccc\td\n"), "a  b\ncccccc  d\n");
  EXPECT_EQ(Table("a\tb\ncccccc\td\n"), "a       b\ncccccc  d\n");
  EXPECT_EQ(Table(std::string(kHead) + "YOLOv6l\tFP\f16\tchip\tbk\n"),
            "Model    Precision  Chipset  Backend\n"
            "-----    ---------  -------  -------\n"
            "YOLOv6l  FP\n"
            "16  chip  bk\n");
}

TEST(TabWriter, FlushHandsOverEverythingOnce) {
  TabWriter w(0, 2, ' ');
  EXPECT_EQ(w.Flush(), "");
  w.Write("a\tb\n");
  w.Write("ccc\t");
  w.Write("d");  // unfinished line: no line feed is added
  EXPECT_EQ(w.Flush(), "a    b\nccc  d");
  EXPECT_EQ(w.Flush(), "");
  w.Write("x\ty\n");
  EXPECT_EQ(w.Flush(), "x  y\n");
}

TEST(TabWriter, MinimumWidthAndPadChar) {
  TabWriter w(6, 1, '.');
  w.Write("a\tb\nabcdefg\tc\n");
  EXPECT_EQ(w.Flush(), "a.......b\nabcdefg.c\n");
  TabWriter narrow(6, 1, '.');
  narrow.Write("a\tb\n");
  EXPECT_EQ(narrow.Flush(), "a.....b\n");
}

}  // namespace
}  // namespace velk
