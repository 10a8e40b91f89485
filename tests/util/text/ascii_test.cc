#include "util/text/ascii.h"

#include <gtest/gtest.h>

#include <cctype>

namespace velk {
namespace {

// The program never sets a locale, so the C library's own mapping is the
// one the shared helpers must give, byte for byte.
TEST(AsciiCase, MatchesTheCLocaleForEveryByte) {
  for (int b = 0; b < 256; ++b) {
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

}  // namespace
}  // namespace velk
