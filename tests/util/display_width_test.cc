/*
 * Checks that CutToWidth trims UTF-8 text to a column budget without splitting a character, and
 * that CodePointWidth gives East Asian and emoji code points two columns, combining marks and
 * control bytes none.
 */
#include "util/display_width.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(DisplayWidth, CutsToColumnsWithoutSplittingCharacters) {
  const struct {
    const char* text;
    int columns;
    const char* cut;
  } cases[] = {
      {"hello", 3, "hel"},
      {"hello", 5, "hello"},
      {"hello", 80, "hello"},
      {"hello", 0, ""},
      {"\u65e5\u672c\u8a9e", 5, "\u65e5\u672c"},  // two columns each
      {"\u65e5\u672c\u8a9e", 4, "\u65e5\u672c"},
      {"e\u0301xy", 1, "e\u0301"},  // a combining accent takes none
      {"d\u00e9mo.bin", 2, "d\u00e9"},
      {"a\xff"
       "bc",
       2, "a\xff"},  // a stray byte counts one column
      {"\u00b5s and more", 2, "\u00b5s"},
  };
  // Five columns over three two-column characters: the third would need columns 5 and 6, so only
  // two fit. The zero-width accent stays with its e.
  for (const auto& c : cases) EXPECT_EQ(CutToWidth(c.text, c.columns), c.cut) << c.text << " " << c.columns;
}

TEST(DisplayWidth, CodePointWidths) {
  EXPECT_EQ(CodePointWidth(U'a'), 1);
  EXPECT_EQ(CodePointWidth(U'\u00b5'), 1);
  EXPECT_EQ(CodePointWidth(U'\u4e2d'), 2);
  EXPECT_EQ(CodePointWidth(U'\uac00'), 2);
  EXPECT_EQ(CodePointWidth(U'\U0001F600'), 2);
  EXPECT_EQ(CodePointWidth(U'\u0301'), 0);
  EXPECT_EQ(CodePointWidth(U'\x1b'), 0);
}

}  // namespace
}  // namespace velk
