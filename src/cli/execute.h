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

// Runs the tree once and gives the handler's exit status, or 0 when the
// parser answered by itself (help, version, a command without a handler).
// A malformed command line is reported on io.err and returned as the error.
// Adds the `help` and `completion` commands to the root (and the hidden
// completion request when the first word names it).
Result<int> Run(Command& root, const std::vector<std::string>& args, const Streams& io = {});

}  // namespace velk::cli
