/*
 * Recognizes the Unicode White_Space code points and trims them from both ends of UTF-8 text,
 * returning a view into the original.
 */
#include "util/text/white_space.h"

#include "util/text/utf8.h"

namespace velk {

bool IsWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

// The loop scans the whole text. begin ends up at the first code point that is not white space,
// and end ends up just after the last one.
std::string_view TrimSpace(std::string_view text) {
  std::size_t begin = text.size(), end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t start = pos;
    char32_t c = utf8::Next(text, pos);
    // An invalid byte decodes to U+FFFD, so it counts as content and is never trimmed.
    if (c == utf8::kReplacementCharacter || !IsWhiteSpace(c)) {
      if (begin == text.size()) begin = start;
      end = pos;
    }
  }
  // When the text is empty or all white space, begin stays at size() and end stays at 0.
  if (begin >= end) return {};
  return text.substr(begin, end - begin);
}

}  // namespace velk
