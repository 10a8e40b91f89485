/*
 * Tests Md5Str against the RFC 1321 suite and checks that it hashes raw bytes without trimming and
 * without rejecting invalid UTF-8. It also checks the ASCII case helpers and HexDigitValue for all
 * 256 byte values.
 */
#include "util/str.h"

#include <gtest/gtest.h>

#include <cctype>

namespace velk {
namespace {

TEST(Md5Str, MatchesRfc1321Suite) {
  struct Row {
    std::string_view text;
    std::string_view digest;
  };
  for (Row row : {
           Row{"", "d41d8cd98f00b204e9800998ecf8427e"},
           Row{"a", "0cc175b9c0f1b6a831c399e269772661"},
           Row{"abc", "900150983cd24fb0d6963f7d28e17f72"},
           Row{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
           Row{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
           Row{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
           Row{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
               "57edf4a22be3c955ac49da2e2107b67a"},
       }) {
    // value_or("?") turns an empty result into a string no digest equals, so failure shows as a
    // mismatch instead of a crash.
    EXPECT_EQ(Md5Str(row.text).value_or("?"), row.digest) << row.text;
  }
}

TEST(Md5Str, DigestsBytesUnchanged) {
  // Nothing trimmed: surrounding blanks change the digest.
  EXPECT_NE(Md5Str(" abc").value_or("?"), Md5Str("abc").value_or("?"));
  // Non-ASCII text ending in an invalid byte must still give 32 lower-case hex characters.
  auto digest = Md5Str("пароль\xff");
  ASSERT_TRUE(digest);
  ASSERT_EQ(digest->size(), 32u);
  EXPECT_EQ(digest->find_first_not_of("0123456789abcdef"), std::string::npos) << *digest;
}

// The program never sets a locale, so the C library's own mapping is the
// one the shared helpers must give, byte for byte.
TEST(AsciiCase, MatchesTheCLocaleForEveryByte) {
  for (int b = 0; b < 256; ++b) {
    // Bytes above 0x7F become negative as char, so the C functions get the int form 0..255, where
    // negative values other than EOF would be undefined.
    const char c = static_cast<char>(b);
    EXPECT_EQ(AsciiUpper(c), static_cast<char>(std::toupper(b))) << b;
    EXPECT_EQ(AsciiLower(c), static_cast<char>(std::tolower(b))) << b;
  }
  // Only ASCII letters change; both bytes of the UTF-8 letter stay as they are.
  EXPECT_EQ(AsciiLower("Content-TYPE \xC3\x89"), "content-type \xC3\x89");
}

TEST(HexDigitValue, ReadsBothCasesAndRejectsEverythingElse) {
  constexpr std::string_view kLower = "0123456789abcdef", kUpper = "0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // An index in either alphabet equals the digit value, for example 'B' sits at 11, and a byte
    // in neither must give -1.
    std::size_t at = kLower.find(c);
    if (at == std::string_view::npos) at = kUpper.find(c);
    EXPECT_EQ(HexDigitValue(c), at == std::string_view::npos ? -1 : static_cast<int>(at)) << b;
  }
}

}  // namespace
}  // namespace velk
