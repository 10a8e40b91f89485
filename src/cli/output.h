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

// The streams of the run in progress, for the parser's own commands: they
// are attached once to a tree that may be run again on other streams.
const Streams& CurrentStreams();
void SetCurrentStreams(const Streams& io);

}  // namespace velk::cli
