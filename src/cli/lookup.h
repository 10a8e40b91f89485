// Selecting the command that the words of a command line name. The run of a
// tree and the completion request both start from it.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"
#include "util/error.h"

namespace velk::cli {

struct Selection {
  Command* command = nullptr;
  std::vector<std::string> args;  // the words left after the command words
  std::string called_as;          // the word that selected the command
};

// Picks the command that the words name. Flag words (and the word after a
// flag that may take a value) are passed over, "--" ends the lookup. A first
// word that names no command of the root is the unknown-command error.
Result<Selection> Find(Command& root, const std::vector<std::string>& args);

}  // namespace velk::cli
