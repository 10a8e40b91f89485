// Texts taken from replies, written where a user may be watching: on a
// terminal no such text may drive it, so each control character in it shows
// as '?', as ls shows a file name; output that goes elsewhere keeps its bytes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace velk {

// Whether what is written to stream reaches a terminal.
bool IsTerminal(std::FILE* stream);

// text with each control character (U+0000 to U+001F, U+007F, U+0080 to
// U+009F) replaced by '?'.
std::string WithoutControls(std::string_view text);

// text as it is to be written to stream: WithoutControls on a terminal,
// unchanged elsewhere.
std::string ShownOn(std::FILE* stream, std::string_view text);

// A line whose text may hold a NUL byte: the line ends there, without `end`;
// otherwise the whole text, then `end`. The text is shown as ShownOn does.
std::string LineUpToNul(std::FILE* stream, const std::string& text, std::string_view end);

}  // namespace velk
