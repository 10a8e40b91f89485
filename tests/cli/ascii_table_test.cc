/*
 * Tests for RenderAsciiTable and DisplayLength: border layout, column widths taken from titles and
 * cells, padding of wide and invalid text, and filling of short rows.
 */
#include "cli/ascii_table.h"

#include <gtest/gtest.h>

namespace velk::cli {
namespace {

const std::vector<std::string> kTitles = {"endpoint", "connect", "enable"};

// Each column is as wide as its longest title or cell, plus one blank on each side. "endpoint" (8)
// sets the first column, and "connect" and "enable" set theirs.
TEST(AsciiTable, ColumnsAsWideAsTheirTitlesAtLeast) {
  EXPECT_EQ(RenderAsciiTable(kTitles, {{"10.0.0.1", "true", "false"}, {"a", "false", "true"}}),
            "+----------+---------+--------+\n"
            "| endpoint | connect | enable |\n"
            "+----------+---------+--------+\n"
            "| 10.0.0.1 | true    | false  |\n"
            "| a        | false   | true   |\n"
            "+----------+---------+--------+\n");
}

// An empty cell is padded to the full column width.
TEST(AsciiTable, EmptyEndpointIsBlanksOnly) {
  std::string table = RenderAsciiTable(kTitles, {{"", "true", "true"}});
  EXPECT_NE(table.find("\n|          | true    | true   |\n"), std::string::npos) << table;
}

// The 20-character endpoint widens the column to 22 dashes between the plus signs.
TEST(AsciiTable, LongEndpointWidensColumnEvenly) {
  std::string table = RenderAsciiTable(kTitles, {{"ws://192.168.100.200", "true", "false"}, {"x", "false", "false"}});
  EXPECT_EQ(table, "+----------------------+---------+--------+\n"
                   "| endpoint             | connect | enable |\n"
                   "+----------------------+---------+--------+\n"
                   "| ws://192.168.100.200 | true    | false  |\n"
                   "| x                    | false   | false  |\n"
                   "+----------------------+---------+--------+\n");
}

TEST(AsciiTable, WideCharactersGetExtraPadding) {
  // "ws://节点" is 11 bytes and shows 9 columns: the column is 11 wide and
  // the cell gets 11 - 9 + 1 blanks after it.
  EXPECT_EQ(RenderAsciiTable(kTitles, {{"ws://节点", "true", "true"}}), "+-------------+---------+--------+\n"
                                                                        "| endpoint    | connect | enable |\n"
                                                                        "+-------------+---------+--------+\n"
                                                                        "| ws://节点   | true    | true   |\n"
                                                                        "+-------------+---------+--------+\n");
}

// These cases check the edges of the wide ranges: each listed boundary code point and the one just
// past it.
TEST(AsciiTable, WideCharactersCountTwoAndBadBytesOne) {
  struct Row {
    std::string_view text;
    std::size_t length;
  };
  // U+9FD0 is two columns and U+9FD1 is one, so the East Asian range ends between them.
  for (Row row : {Row{"", 0}, Row{"abc", 3}, Row{"é", 1}, Row{"节点", 4}, Row{"한", 2}, Row{"\xEF\xBC\xA1", 2},
                  Row{"\xF0\xA0\x80\x80", 2},  // U+20000
                  Row{"\xE2\xBA\x7F", 3},      // cut sequence: three bytes of one each
                  Row{"\xff", 1}, Row{"\xE2\xBA\x80", 2} /* U+2E80 */, Row{"\xE2\xBA\xBF", 2} /* U+2EBF */,
                  Row{"\xE9\xBF\x90", 2} /* U+9FD0 */, Row{"\xE9\xBF\x91", 1} /* U+9FD1 */}) {
    EXPECT_EQ(DisplayLength(row.text), row.length) << row.text;
  }
}

// Invalid bytes are copied through unchanged and count one column each. "\xE4\xB8" gets 8 - 2 + 1
// = 7 blanks, and the three bytes get 6.
TEST(AsciiTable, InvalidUtf8DoesNotCrashAndKeepsBytes) {
  std::string table = RenderAsciiTable(kTitles, {{"\xE4\xB8", "true", "true"}, {"\xff\xfe\xfd", "false", "false"}});
  EXPECT_NE(table.find("| \xE4\xB8       | true    |"), std::string::npos) << table;
  EXPECT_NE(table.find("| \xff\xfe\xfd      | false   |"), std::string::npos) << table;
}

// A row shorter than the titles gets blank cells for the columns it lacks. The second column is 2
// wide because of "bb".
TEST(AsciiTable, ShortRowsGetEmptyCells) {
  EXPECT_EQ(RenderAsciiTable({"a", "bb"}, {{"x"}}), "+---+----+\n| a | bb |\n+---+----+\n| x |    |\n+---+----+\n");
}

}  // namespace
}  // namespace velk::cli
