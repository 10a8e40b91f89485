// Walking UTF-8 text one code point at a time, tolerant of invalid bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velk::utf8 {

inline constexpr char32_t kInvalid = 0xFFFD;

// Decodes the code point at text[pos] and advances pos past it. A byte that
// does not start a well-formed sequence (bad lead or continuation, overlong,
// surrogate, above U+10FFFF, cut short) is consumed alone and gives kInvalid.
// pos must be below text.size().
char32_t Next(std::string_view text, std::size_t& pos);

// The number of code points, each invalid byte counting as one.
std::size_t CountCodePoints(std::string_view text);

}  // namespace velk::utf8

namespace velk::utf8 {

// Appends the UTF-8 encoding of a code point.
void Append(std::string& out, char32_t cp);

}  // namespace velk::utf8
