// Where the parser writes: each write reaches its stream at once.
#pragma once

#include <cstdio>
#include <string_view>

namespace velk::cli {

struct Streams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

inline void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace velk::cli
