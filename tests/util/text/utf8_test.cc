/*
 * Checks that utf8::Next decodes one- to four-byte sequences and that on malformed input each
 * unusable byte yields one replacement character. CountCodePoints must agree with that count.
 */
#include "util/text/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace velk {
namespace {

std::vector<char32_t> Decode(std::string_view text) {
  std::vector<char32_t> out;
  // Next advances pos itself, so the loop stops exactly at the end of the text.
  for (std::size_t pos = 0; pos < text.size();) out.push_back(utf8::Next(text, pos));
  return out;
}

TEST(Utf8, DecodesWellFormedSequences) {
  EXPECT_EQ(Decode("a\xC3\xA9\xE8\x8A\x82\xF0\x9F\x98\x80"), (std::vector<char32_t>{'a', 0xE9, 0x8282, 0x1F600}));
}

TEST(Utf8, InvalidBytesCountOneEach) {
  const char32_t x = utf8::kReplacementCharacter;
  struct Row {
    std::string_view text;
    std::vector<char32_t> want;
  };
  for (const Row& row : {
           Row{"\x80", {x}},                       // stray continuation
           Row{"\xC0\xAF", {x, x}},                // overlong
           Row{"\xE0\x80\xAF", {x, x, x}},         // overlong
           Row{"\xED\xA0\x80", {x, x, x}},         // surrogate
           Row{"\xF4\x90\x80\x80", {x, x, x, x}},  // above U+10FFFF
           Row{"\xE8\x8A", {x, x}},                // cut short
           Row{"\xE8"
               "a",
               {x, 'a'}},  // bad continuation
       }) {
    EXPECT_EQ(Decode(row.text), row.want);
    EXPECT_EQ(utf8::CountCodePoints(row.text), row.want.size());
  }
}

}  // namespace
}  // namespace velk
