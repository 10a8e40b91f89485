/*
 * Checks WithoutControls, which maps each control character to one '?'. Also checks LineUpToNul,
 * which for a stream that is not a terminal returns the text followed by the given line end. If
 * the text holds a NUL, LineUpToNul returns only what precedes the NUL and adds no line end.
 */
#include "util/text/terminal_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace velk {
namespace {

TEST(WithoutControls, EachControlCharacterBecomesOneQuestionMark) {
  struct Case {
    std::string text, want;
  };
  for (const Case& c : {
           Case{"", ""},
           Case{"plain text, é and 漢字", "plain text, é and 漢字"},
           Case{std::string("a\0b", 3), "a?b"},
           Case{"\x1b[31mred\x1b[0m\a", "?[31mred?[0m?"},
           Case{"tab\there\r\nline", "tab?here??line"},
           Case{"del\x7f", "del?"},
           Case{"c1 \xC2\x80 \xC2\x9B \xC2\x9F", "c1 ? ? ?"},
           Case{"not c1 \xC2\xA0 \xC2", "not c1 \xC2\xA0 \xC2"},
       }) {
    EXPECT_EQ(WithoutControls(c.text), c.want) << c.text;
  }
}

// Off a terminal the bytes stay; a NUL byte ends the line there, without its
// end.
TEST(LineUpToNul, CutsAtTheFirstNulAndDropsTheEnd) {
  // A temporary file stands for output that is not a terminal.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  struct Case {
    std::string text, want;
  };
  for (const Case& c : {
           Case{"", "\n\n"},
           Case{"to dir: /m", "to dir: /m\n\n"},
           Case{std::string("from a\0b to dir: /m", 20), "from a"},
           Case{std::string("\0", 1), ""},
           Case{"tab\tkept", "tab\tkept\n\n"},
       }) {
    EXPECT_EQ(LineUpToNul(file, c.text, "\n\n"), c.want) << c.text;
  }
  std::fclose(file);
}

}  // namespace
}  // namespace velk
