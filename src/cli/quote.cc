/*
 * Escapes user words for the parser's messages: text is decoded as UTF-8 a code point at a time,
 * and each one is backslashed when it is the quote or a backslash, copied when printable, or
 * written as an escape. Bytes that do not decode become \x escapes one by one.
 */
#include "cli/quote.h"

#include <cstdint>
#include <cstdio>

#include "util/text/utf8.h"

namespace velk::cli {
namespace {

// C0 and C1 controls, DEL, the soft hyphen, line and paragraph separators, U+FEFF, U+FFFE and
// U+FFFF count as not printable.
bool Printable(char32_t r) {
  if (r < 0x20 || r == 0x7F) return false;
  if (r >= 0x80 && r < 0xA0) return false;
  if (r == 0xAD || r == 0x2028 || r == 0x2029 || r == 0xFEFF || r == 0xFFFE || r == 0xFFFF) return false;
  return true;
}

void AppendEscapedRune(std::string& out, char32_t r, char quote) {
  char buf[16];
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (Printable(r)) {
    utf8::Append(out, r);
    return;
  }
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (r < 0x20 || r == 0x7F) {
    std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(r));
  } else if (r < 0x10000) {
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(r));
  } else {
    std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(r));
  }
  out += buf;
}

bool CanBackquote(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = utf8::Decode(text, i);
    if (!d.valid) return false;
    const char32_t r = d.code_point;
    // Tab is the only control allowed inside back-quotes; invalid UTF-8 also forces double quotes.
    if (r == '`' || r == 0xFEFF || r == 0x7F || (r < 0x20 && r != '\t')) return false;
    i += d.length;
  }
  return true;
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = utf8::Decode(text, i);
    if (!d.valid) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[i]));
      out += buf;
      ++i;
      continue;
    }
    AppendEscapedRune(out, d.code_point, '"');
    i += d.length;
  }
  return out + "\"";
}

std::string QuoteChar(unsigned char c) {
  std::string out = "'";
  // The byte is taken as a code point, so 0xE9 prints as é encoded in UTF-8 and a single quote as
  // \'.
  AppendEscapedRune(out, c, '\'');
  return out + "'";
}

std::string QuoteList(const std::vector<std::string>& words) {
  std::string out = "[";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    out += CanBackquote(words[i]) ? "`" + words[i] + "`" : Quote(words[i]);
  }
  return out + "]";
}

}  // namespace velk::cli
