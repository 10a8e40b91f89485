// Small text helpers.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "util/error.h"

namespace velk {

// The MD5 digest of the text's bytes as 32 lower-case hex digits. Fails only
// when the crypto library cannot digest at all.
Result<std::string> Md5Str(std::string_view text);

// Only A to Z change: protocol words, keys and command names are ASCII.
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// Every character mapped to its Unicode simple lower-case form, one
// character to one, regardless of language; a byte that is not valid UTF-8
// becomes U+FFFD.
std::string ToLower(std::string_view text);

}  // namespace velk
