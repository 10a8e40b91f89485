/*
 * Checks the helpers in util/text/ascii.h byte by byte. Case mapping must match the C locale, and
 * hex digits must be read in both cases. TrimBlanks must cut only spaces and tabs at the ends, and
 * AppendLowerHex must add two lower-case digits per byte after the existing text.
 */
#include "util/text/ascii.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velk {
namespace {

// The program never sets a locale, so the C library's own mapping is the
// one the shared helpers must give, byte for byte.
TEST(AsciiCase, MatchesTheCLocaleForEveryByte) {
  for (int b = 0; b < 256; ++b) {
    // The int loop covers every byte, while the char cast makes the high half negative, as real
    // input would be.
    const char c = static_cast<char>(b);
    EXPECT_EQ(AsciiUpper(c), static_cast<char>(std::toupper(b))) << b;
    EXPECT_EQ(AsciiLower(c), static_cast<char>(std::tolower(b))) << b;
  }
  EXPECT_EQ(AsciiLower("Content-TYPE \xC3\x89"), "content-type \xC3\x89");
}

TEST(HexDigitValue, ReadsBothCasesAndRejectsEverythingElse) {
  constexpr std::string_view kLower = "0123456789abcdef", kUpper = "0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    std::size_t at = kLower.find(c);
    if (at == std::string_view::npos) at = kUpper.find(c);
    EXPECT_EQ(HexDigitValue(c), at == std::string_view::npos ? -1 : static_cast<int>(at)) << b;
  }
}

// Spaces and tabs only, at either end; whatever lies between them stays.
TEST(TrimBlanks, DropsSpacesAndTabsAtEitherEndOnly) {
  struct Case {
    std::string_view text, trimmed;
  };
  // CR, LF, VT, FF and the two-byte no-break space are kept, as are blanks between other
  // characters.
  for (const Case& c : std::initializer_list<Case>{
           {"", ""},
           {" \t \t", ""},
           {"gzip", "gzip"},
           {" \tgzip\t ", "gzip"},
           {" a \t b ", "a \t b"},
           {"\r\n", "\r\n"},
           {" 5\r ", "5\r"},
           {"\v5\f", "\v5\f"},
           {"\xC2\xA0"
            "5\xC2\xA0",
            "\xC2\xA0"
            "5\xC2\xA0"},
       }) {
    EXPECT_EQ(TrimBlanks(c.text), c.trimmed) << c.text;
  }
}

TEST(AppendLowerHex, TwoLowerCaseDigitsForEveryByte) {
  // Starting from "x" shows the bytes are appended, so byte b lands at offset 1 + 2b.
  std::string out = "x";
  for (int b = 0; b < 256; ++b) AppendLowerHex(out, static_cast<unsigned char>(b));
  ASSERT_EQ(out.size(), 1u + 2 * 256);
  EXPECT_EQ(out.substr(0, 7), "x000102");
  for (int b = 0; b < 256; ++b) {
    char expected[3];
    // %02x gives the reference pair, for example 10 becomes "0a" and 255 becomes "ff".
    std::snprintf(expected, sizeof expected, "%02x", b);
    EXPECT_EQ(out.substr(1 + 2 * b, 2), expected) << b;
  }
}

}  // namespace
}  // namespace velk
