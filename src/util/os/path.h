// Lexical paths: joined and cleaned by their text alone, never by asking the
// file system.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace velk {

// The shortest equivalent of `path`: one "/" between elements, "." elements
// dropped, ".." taking the element before it away, no trailing "/"; an empty
// result is ".". A ".." that has nothing to take stays in a relative path and
// vanishes at the root.
std::string CleanPath(std::string_view path);

// The non-empty elements joined with "/", then cleaned.
std::string JoinPath(std::initializer_list<std::string_view> elements);

}  // namespace velk
