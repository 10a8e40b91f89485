/*
 * Holds TabWriter to its layout rules. Cells end at a tab or a vertical tab. A column is as wide
 * as its widest cell in code points plus the padding, and never narrower than the minimum. That
 * width is shared only by neighbouring lines that end a cell in that column. Short tables are
 * checked against written-out results, and long random texts, written in uneven parts and flushed
 * in pieces, are checked against Reference.
 */
#include "cli/tab_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "util/text/utf8.h"

namespace velk::cli {
namespace {

constexpr std::string_view kHead = "Model\tPrecision\tChipset\tBackend\n-----\t---------\t-------\t-------\n";
// The head laid out on its own: columns 7, 11 and 9 wide.
constexpr std::string_view kHeadOut = "Model  Precision  Chipset  Backend\n-----  ---------  -------  -------\n";

// Minimum width 0, padding 2 and blanks, the settings every fixed case below expects.
std::string Table(std::string_view text) {
  TabWriter w(0, 2, ' ');
  w.Write(text);
  return w.Flush();
}

TEST(TabWriter, PadsEachColumnToItsWidestCellPlusTwo) {
  EXPECT_EQ(Table(std::string(kHead) + "YOLOv6l\tFP16\tQualcomm QCS8550\tQNN2.23\n"),
            "Model    Precision  Chipset           Backend\n"
            "-----    ---------  -------           -------\n"
            "YOLOv6l  FP16       Qualcomm QCS8550  QNN2.23\n");
}

TEST(TabWriter, EmptyCellsAndControlsInsideValues) {
  struct Case {
    std::string_view name;
    std::string rows;
    std::string want;  // after the head
  };
  // The trailing tab of the empty-cells row leaves an empty last cell, which is never padded. The
  // tab-in-a-value row has five cells, so its fourth column has no head cell above it and is only
  // chip plus two wide.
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
  EXPECT_EQ(Table(std::string(kHead) + "Модель\tFP16\tc\tb\n"), "Model   Precision  Chipset  Backend\n"
                                                                "-----   ---------  -------  -------\n"
                                                                "Модель  FP16       c        b\n");
  // Each invalid byte counts as one, so the two-byte cell and abc share a width of 3 + 2 = 5.
  EXPECT_EQ(Table("\xff\xfe\tx\nabc\ty\n"), "\xff\xfe   x\nabc  y\n");
}

TEST(TabWriter, LineWithFewerCellsSplitsLaterColumns) {
  // All three lines share column 0, which is 4 + 2 = 6 wide. In column 1 the middle line's bbbbbb
  // is its last cell, so it splits the column: b alone gets 1 + 2 = 3 and yyyyyyy alone gets 7 + 2
  // = 9.
  EXPECT_EQ(Table("a\tb\tc\naaaa\tbbbbbb\nx\tyyyyyyy\tz\n"), "a     b  c\n"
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
  // Compared with the next line, the form feed keeps the two lines from sharing a column, so a is
  // padded to 3 rather than to cccccc's 8.
  EXPECT_EQ(Table("a\tb\fcccccc\td\n"), "a  b\ncccccc  d\n");
  EXPECT_EQ(Table("a\tb\ncccccc\td\n"), "a       b\ncccccc  d\n");
  EXPECT_EQ(Table(std::string(kHead) + "YOLOv6l\tFP\f16\tchip\tbk\n"), "Model    Precision  Chipset  Backend\n"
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
  // Flush lays out the held lines, the unfinished one included, and clears them, so the next Flush
  // returns nothing and later writes start a fresh table.
  EXPECT_EQ(w.Flush(), "a    b\nccc  d");
  EXPECT_EQ(w.Flush(), "");
  w.Write("x\ty\n");
  EXPECT_EQ(w.Flush(), "x  y\n");
}

TEST(TabWriter, MinimumWidthAndPadChar) {
  TabWriter w(6, 1, '.');
  w.Write("a\tb\nabcdefg\tc\n");
  // The column is max(6, 1 + 1, 7 + 1) = 8 wide; in the narrow writer only the minimum counts,
  // max(6, 1 + 1) = 6.
  EXPECT_EQ(w.Flush(), "a.......b\nabcdefg.c\n");
  TabWriter narrow(6, 1, '.');
  narrow.Write("a\tb\n");
  EXPECT_EQ(narrow.Flush(), "a.....b\n");
}

// The layout rules written out plainly, one cell at a time, to hold the
// writer to on long texts.
std::string Reference(std::string_view text, int min_width, int padding, char pad) {
  struct Line {
    std::vector<std::string> cells;
    bool ended;
  };
  std::string out;
  std::vector<Line> lines;
  // For each column c, finds runs of consecutive held lines that end a cell at c (more than c + 1
  // cells) and gives the whole run one width. It stops at the first column in which no line ends a
  // cell.
  auto lay_out = [&] {
    std::vector<std::vector<std::size_t>> widths(lines.size());
    for (std::size_t c = 0;; ++c) {
      bool any = false;
      for (std::size_t i = 0; i < lines.size();) {
        if (lines[i].cells.size() <= c + 1) {
          ++i;
          continue;
        }
        any = true;
        std::size_t end = i;
        long width = min_width;
        while (end < lines.size() && lines[end].cells.size() > c + 1) {
          width = std::max(width, static_cast<long>(utf8::CountCodePoints(lines[end].cells[c])) + padding);
          ++end;
        }
        // Columns are visited in order, and a line that ends a cell at c also ended one at every
        // earlier column, so widths[i][c] is the width of line i's column c.
        for (; i < end; ++i) widths[i].push_back(static_cast<std::size_t>(std::max(width, 0L)));
      }
      if (!any) break;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      for (std::size_t c = 0; c < lines[i].cells.size(); ++c) {
        out += lines[i].cells[c];
        std::size_t width = utf8::CountCodePoints(lines[i].cells[c]);
        // The last cell of a line ends at no tab and is never padded.
        if (c + 1 < lines[i].cells.size() && widths[i][c] > width) out.append(widths[i][c] - width, pad);
      }
      if (lines[i].ended) out += '\n';
    }
    lines.clear();
  };
  Line line{{""}, true};
  for (char ch : text) {
    if (ch == '\t' || ch == '\v') {
      line.cells.emplace_back();
    } else if (ch == '\n' || ch == '\f') {
      // A line that met no tab has exactly one cell. Such a line, or a form feed, closes the
      // block, so later lines no longer widen the columns above.
      bool no_tab = line.cells.size() == 1;
      lines.push_back(std::exchange(line, Line{{""}, true}));
      if (ch == '\f' || no_tab) lay_out();
    } else {
      line.cells.back() += ch;
    }
  }
  // Text after the last line feed is kept without a line feed and is dropped only when it is
  // empty.
  if (line.cells.size() > 1 || !line.cells[0].empty()) lines.push_back(Line{line.cells, false});
  lay_out();
  return out;
}

// Texts long enough to span many blocks of held lines and pieces of output,
// with lines of every shape where the blocks and pieces happen to end.
TEST(TabWriter, LongTextsInPiecesAsThePlainRulesLayThemOut) {
  // A fixed seed makes every run draw the same text.
  std::mt19937 random(11);
  const std::string cells[] = {"", "a", "bb", "Qualcomm QCS8550", "\xD0\x9C\xD0\xBE\xD0\xB4", "\xff", "yolo-v8"};
  const char ends[] = {'\t', '\t', '\t', '\v', '\n', '\n', '\f'};
  for (int round = 0; round < 4; ++round) {
    std::string text;
    while (text.size() < 700 * 1024) {
      text += cells[random() % std::size(cells)];
      text += ends[random() % std::size(ends)];
    }
    text += "unfinished\tline";
    // Odd rounds use minimum width 3 with dots, even rounds 0 with blanks; Reference gets the same
    // settings.
    TabWriter w(round % 2 ? 3 : 0, 2, round % 2 ? '.' : ' ');
    // Written in uneven parts, as the list command and other callers do.
    for (std::size_t at = 0; at < text.size();) {
      std::size_t part = 1 + random() % 5000;
      w.Write(std::string_view(text).substr(at, part));
      at += part;
    }
    std::string whole;
    std::size_t pieces = 0;
    w.Flush([&](std::string_view piece) {
      // A piece may run past kPieceBytes by at most 64 KiB.
      EXPECT_LE(piece.size(), TabWriter::kPieceBytes + 64 * 1024);
      whole += piece;
      ++pieces;
    });
    EXPECT_GT(pieces, 2u);
    EXPECT_EQ(whole, Reference(text, round % 2 ? 3 : 0, 2, round % 2 ? '.' : ' ')) << "round " << round;
    EXPECT_EQ(w.Flush(), "");
  }
}

}  // namespace
}  // namespace velk::cli
