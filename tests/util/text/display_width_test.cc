#include "util/text/display_width.h"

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
  for (const auto& c : cases) EXPECT_EQ(CutToWidth(c.text, c.columns), c.cut) << c.text << " " << c.columns;
}

TEST(DisplayWidth, CodePointWidths) {
  const struct {
    char32_t c;
    int width;
  } rows[] = {
      // Plain text.
      {U'a', 1},
      {U' ', 1},
      {U'\u00b5', 1},
      {U'\u00e9', 1},
      {U'\u00ad', 1},  // a soft hyphen is drawn
      {U'\u2122', 1},
      {U'\u2764', 1},  // a heart of narrow presentation
      {U'\u2713', 1},  // a check mark, unlike the heavy one below
      {U'\U0001F1E6', 1},
      // Emoji and other pictographs of East Asian Width W.
      {U'\u231a', 2},
      {U'\u2614', 2},
      {U'\u26a1', 2},
      {U'\u2705', 2},
      {U'\u2b50', 2},
      {U'\U0001F004', 2},
      {U'\U0001F300', 2},
      {U'\U0001F600', 2},
      {U'\U0001F680', 2},
      {U'\U0001F9E1', 2},
      {U'\U0001FAF8', 2},
      // CJK, Hangul, kana, full-width forms (F), the ideographic space.
      {U'\u1100', 2},
      {U'\u3000', 2},
      {U'\u3042', 2},
      {U'\u4e2d', 2},
      {U'\u9fff', 2},  // unassigned, wide by default
      {U'\uac00', 2},
      {U'\uff21', 2},
      {U'\uffe0', 2},
      {U'\U00020000', 2},
      {U'\U0003FFFD', 2},
      {U'\uff61', 1},  // half-width forms are narrow
      {U'\u3099', 0},  // a combining kana mark takes none, although wide
      // Combining marks.
      {U'\u0301', 0},
      {U'\u0489', 0},
      {U'\u05b0', 0},
      {U'\u0e31', 0},
      {U'\u1ab0', 0},
      {U'\u20dd', 0},
      {U'\ufe0f', 0},
      {U'\U000E0100', 0},
      {U'\u1160', 0},  // Hangul medial vowels join the syllable before
      // Zero-width and format characters.
      {U'\u200b', 0},
      {U'\u200d', 0},
      {U'\u2060', 0},
      {U'\ufeff', 0},
      {U'\U000E0041', 0},
      // Control characters.
      {U'\x1b', 0},
      {U'\x7f', 0},
      {U'\u0085', 0},
  };
  for (const auto& r : rows) EXPECT_EQ(CodePointWidth(r.c), r.width) << std::hex << "U+" << static_cast<int>(r.c);
}

// The stored name that a 50- or 60-column terminal showed wrapped: two
// columns each, so the cut falls after half as many characters.
TEST(DisplayWidth, CutsWideEmojiByTheirTwoColumns) {
  std::string name;
  for (int i = 0; i < 8; ++i) name += "\u2705\u26a1\u2b50";
  EXPECT_EQ(CutToWidth(name, 48), name);
  EXPECT_EQ(CutToWidth(name, 47), name.substr(0, 23 * 3));
  EXPECT_EQ(CutToWidth(name, 10), "\u2705\u26a1\u2b50\u2705\u26a1");
  EXPECT_EQ(CutToWidth("a\u200bb\u0301\u4e2dc", 4), "a\u200bb\u0301\u4e2d");
}

}  // namespace
}  // namespace velk
