/*
 * Makes untrusted text harmless to write to a terminal by replacing control characters with '?'.
 * The same text is left untouched when the stream does not reach a terminal.
 */
#include "util/text/terminal_text.h"

#include <unistd.h>

namespace velk {
namespace {

// The length of the control character at text[i], 0 when there is none.
std::size_t ControlAt(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  // Covers C0 controls and DEL, which are single bytes. For example, "a\x1b[31m" becomes "a?[31m".
  if (c < 0x20 || c == 0x7F) return 1;
  // U+0080 to U+009F in UTF-8.
  if (c == 0xC2 && i + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    // Only a C1 control encoded as C2 80..9F is caught. A lone 0x80..0x9F byte with no C2 lead is
    // copied through.
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return ::isatty(fileno(stream)) == 1; }

std::string WithoutControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // A two-byte C1 control becomes a single '?'.
    if (std::size_t n = ControlAt(text, i)) {
      out += '?';
      i += n;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string ShownOn(std::FILE* stream, std::string_view text) {
  return IsTerminal(stream) ? WithoutControls(text) : std::string(text);
}

std::string LineUpToNul(std::FILE* stream, const std::string& text, std::string_view end) {
  // The view from c_str stops at the first NUL. For "ab\0cd", cut is "ab" (size 2, not 5), so no
  // end is appended.
  const std::string_view cut = text.c_str();
  std::string line = ShownOn(stream, cut);
  if (cut.size() == text.size()) line += end;
  return line;
}

}  // namespace velk
