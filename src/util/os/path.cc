/*
 * Normalizes paths by their text alone. CleanPath splits on "/" and keeps a stack of elements that
 * ".." pops. JoinPath joins its non-empty pieces and hands the result to CleanPath.
 */
#include "util/os/path.h"

#include <vector>

namespace velk {

std::string CleanPath(std::string_view path) {
  const bool rooted = path.starts_with('/');
  std::vector<std::string_view> kept;
  std::size_t backable = 0;  // kept elements that a ".." may take away
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view element = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (element.empty() || element == ".") continue;
    // Only real names count as backable, so a kept ".." is never popped. "a/../../b" gives "../b".
    if (element == "..") {
      if (backable > 0) {
        kept.pop_back();
        --backable;
      } else if (!rooted) {
        kept.push_back(element);
      }
      continue;
    }
    kept.push_back(element);
    ++backable;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // A rooted path with nothing kept is already "/", so only a relative one becomes ".".
  return out.empty() ? "." : out;
}

std::string JoinPath(std::initializer_list<std::string_view> elements) {
  std::string joined;
  for (std::string_view element : elements) {
    if (element.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += element;
  }
  return CleanPath(joined);
}

}  // namespace velk
