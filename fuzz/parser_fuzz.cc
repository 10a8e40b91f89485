// The command tree of velk on arbitrary command lines: the input split on
// NUL bytes gives the words after the program's name. The tree is the real
// one (its commands, flags and the parser's own help and completion
// commands), but the four commands' handlers are replaced by ones that do
// nothing, so no run touches the network.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/root.h"

namespace {

std::FILE* sink = nullptr;

void Quiet(velk::cli::Command& cmd) {
  for (velk::cli::Command* child : cmd.Commands()) {
    if (child->run) child->run = [](velk::cli::Command&, const std::vector<std::string>&) { return 0; };
    Quiet(*child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sink = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  if (!text.empty()) {
    for (std::size_t start = 0;;) {
      std::size_t end = text.find('\0', start);
      args.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  // A fresh tree for each input: nothing parsed before carries over.
  auto tree = velk::cli::NewRootCommand();
  Quiet(*tree);
  (void)velk::cli::Execute(*tree, args, {sink, sink});
  return 0;
}
