// Walking UTF-8 text one code point at a time, tolerant of invalid bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velk::utf8 {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Decoded {
  char32_t code_point;
  std::size_t length;  // in bytes
  // False for a byte that does not start a well-formed sequence (bad lead or
  // continuation, overlong, surrogate, above U+10FFFF, cut short): it stands
  // alone, length 1, as kReplacementCharacter. A real U+FFFD in the text is
  // valid.
  bool valid;
};

// Decodes the sequence at text[pos]; pos must be below text.size().
Decoded Decode(std::string_view text, std::size_t pos);

// Decodes the code point at text[pos] and advances pos past it; an invalid
// byte gives kReplacementCharacter.
char32_t Next(std::string_view text, std::size_t& pos);

// The number of code points, each invalid byte counting as one.
std::size_t CountCodePoints(std::string_view text);

}  // namespace velk::utf8

namespace velk::utf8 {

// Appends the UTF-8 encoding of a code point.
void Append(std::string& out, char32_t cp);

}  // namespace velk::utf8
