/*
 * Decodes and encodes UTF-8 code points. Decode checks each sequence strictly and reports a bad
 * byte as a one-byte U+FFFD, so callers always move forward and pick up again at the next byte.
 * Next and CountCodePoints are built on Decode, and Append does the reverse.
 */
#include "util/text/utf8.h"

namespace velk::utf8 {

Decoded Decode(std::string_view text, std::size_t pos) {
  // A length of 1 lets the caller step past just the bad byte and try again at the next one.
  constexpr Decoded kBad{kReplacementCharacter, 1, false};
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // C0 and C1 are left out as lead bytes, because any two-byte sequence they start is overlong.
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    // Lead bytes F5 and above could only give values beyond U+10FFFF.
    len = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return kBad;
  }
  // A sequence cut short by the end of the text is rejected here, before any continuation byte is
  // read.
  if (text.size() - pos < len) return kBad;
  for (std::size_t i = 1; i < len; ++i) {
    unsigned char c = byte(pos + i);
    if ((c & 0xC0) != 0x80) return kBad;
    cp = cp << 6 | (c & 0x3F);
  }
  // This catches overlong forms such as E0 80 80, which decodes to 0, below min 0x800. It also
  // catches F4 90 80 80, which gives 0x110000, and UTF-16 surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kBad;
  return {cp, len, true};
}

char32_t Next(std::string_view text, std::size_t& pos) {
  const Decoded d = Decode(text, pos);
  pos += d.length;
  return d.code_point;
}

std::size_t CountCodePoints(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    // Any byte below 0x80 is always a whole code point.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;  // ASCII, the common case, without the full decoding
    } else {
      Next(text, pos);
    }
  }
  return count;
}

}  // namespace velk::utf8

namespace velk::utf8 {

// Example: U+00E9 goes to the two-byte case, giving C0|3 = C3 and then 80|29 = A9.
void Append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace velk::utf8
