// Writing to a standard stream so that each write reaches it at once: a
// prompt shows before its reply is read, a message before a progress line.
#pragma once

#include <cstdio>
#include <string_view>

namespace velk {

inline void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace velk
