// What a terminal ends up showing of velk's output, whose progress line
// redraws itself in place.
#pragma once

#include <string>
#include <vector>

namespace velk::test {

// The lines as a terminal would end up showing them: every redraw first moves
// up over the line before and erases it.
inline std::vector<std::string> ScreenLines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    while (line.starts_with("\x1b[A\x1b[K")) {
      line.erase(0, 6);
      if (!lines.empty()) lines.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// The tracker's line as last drawn; empty when none was.
inline std::string TrackerLine(const std::string& out) {
  std::string last;
  for (const auto& line : ScreenLines(out)) {
    if (line.starts_with("Downloading [")) last = line;
  }
  return last;
}

}  // namespace velk::test
