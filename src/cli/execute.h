// Running a command tree on the words of a command line: selecting the
// command, parsing its flags, answering help and version requests, and
// reporting malformed command lines.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/output.h"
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

// Runs the tree once. A malformed command line is reported on io.err and
// returned as the error; the caller prints its text and ends the process.
// Adds the `help` and `completion` commands to the root (and the hidden
// completion request when the first word names it).
Status Run(Command& root, const std::vector<std::string>& args, const Streams& io = {});

// The streams of the run in progress, for the parser's own commands.
const Streams& CurrentStreams();

}  // namespace velk::cli
