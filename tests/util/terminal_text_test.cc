/*
 * Checks that WithoutControls turns each control character into exactly one '?', including NUL,
 * DEL and two-byte C1 codes. Ordinary UTF-8, a non-control two-byte sequence and a lone lead byte
 * must pass through unchanged.
 */
#include "util/terminal_text.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velk
