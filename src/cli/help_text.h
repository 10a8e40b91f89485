// The texts the parser prints about a command: pure functions of the tree.
#pragma once

#include <string>

#include "cli/command.h"

namespace velk::cli {

// One line per visible flag, sorted by long name, help texts aligned three
// blanks after the longest spec. Every line ends with a line feed.
std::string FlagBlock(const FlagSet& flags);

// "Usage:" and the sections that apply, ending with one line feed.
std::string UsageText(const Command& cmd);

// The description, a blank line, then the usage text.
std::string HelpText(const Command& cmd);

// "<root> version <version>\n".
std::string VersionLine(const Command& root);

}  // namespace velk::cli
