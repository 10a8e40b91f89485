/*
 * Checks base64 Encode and Decode against fixed vectors and a round trip over every byte value. It
 * also pins down which inputs Decode accepts: line breaks anywhere are skipped and nonzero unused
 * bits before padding are ignored. Blanks, other white space, NUL, other alphabets, missing or
 * misplaced padding and text after the padding are all rejected.
 */
#include "util/crypto/base64.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

// Raw bytes and their standard base64 text, checked in both directions.
struct Vector {
  std::string_view bytes;
  std::string_view text;
};

// RFC 4648's own vectors, plus bytes that use "+" and "/".
constexpr Vector kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"\xfb\xff\xbf", "+/+/"},
};

TEST(Base64, EncodesAndDecodesKnownVectors) {
  for (const auto& v : kVectors) {
    // Encoding must give exactly the text, padding included, and decoding that text must give the
    // bytes back.
    EXPECT_EQ(base64::Encode(v.bytes), v.text);
    auto decoded = base64::Decode(v.text);
    ASSERT_TRUE(decoded) << v.text << ": " << decoded.error().text;
    EXPECT_EQ(*decoded, v.bytes);
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Steps of 37 give the lengths 0, 37, 74, 111, 148, 185 and 222, whose remainders mod 3 are 0,
  // 1, 2, 0, 1, 2, 0, so every padding case is reached.
  for (std::size_t len = 0; len <= all.size(); len += 37) {
    auto decoded = base64::Decode(base64::Encode(all.substr(0, len)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, all.substr(0, len));
  }
}

TEST(Base64, SkipsLineBreaksAnywhere) {
  for (Vector v :
       {Vector{"foobar", "Zm9v\nYmFy"}, Vector{"foobar", "Z\r\nm9vYm\nFy\r\n"}, Vector{"foobar", "\nZm9vYmFy"},
        Vector{"foob", "Zm9vYg=\n="}, Vector{"foob", "Zm9vYg==\r\n"}, Vector{"", "\r\n"}}) {
    auto decoded = base64::Decode(v.text);
    ASSERT_TRUE(decoded) << v.text;
    EXPECT_EQ(*decoded, v.bytes);
  }
}

TEST(Base64, IgnoresUnusedLowBitsBeforePadding) {
  // Only the top two bits of the third character count in Zg==. g, h and v all start with the bits
  // 10 and differ only in the dropped bits, so each decodes to f. In the second loop, 8, 9 and /
  // share their top four bits.
  for (std::string_view text : {"Zg==", "Zh==", "Zv=="}) EXPECT_EQ(base64::Decode(text).value_or("?"), "f") << text;
  for (std::string_view text : {"Zm8=", "Zm9=", "Zm/="}) EXPECT_EQ(base64::Decode(text).value_or("?"), "fo") << text;
}

TEST(Base64, RejectsMalformedText) {
  for (std::string_view text : std::initializer_list<std::string_view>{
           "Zm9v YmFy",   // a blank
           "Zm9v*mFy",    // outside the alphabet
           "Zm9vYmF-",    // URL alphabet
           "Zm9vYmE",     // short last group without padding
           "Zg",          //
           "Z",           //
           "Zg=",         // padding incomplete
           "Z===",        // padding too early
           "====",        //
           "=Zg=",        //
           "Zg=a",        // data after the first "="
           "Zg==Zg==",    // text after the padding
           "Zm8=Zm8=",    //
           "Zg===",       //
           "Zm9v\tYmFy",  // other white space
           std::string_view("Zm9v\0YmFy", 9),
       }) {
    // The NUL case is built with an explicit length, since a plain literal would stop at the NUL
    // and test only Zm9v.
    EXPECT_FALSE(base64::Decode(text)) << text;
  }
}

}  // namespace
}  // namespace velk
