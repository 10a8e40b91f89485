// Flag syntax: reading a command's words into its flags and its positional
// arguments, and converting integer and boolean values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "util/error.h"

namespace velk::cli {

// A signed 64-bit integer: optional sign, decimal digits or a 0x / 0o / 0b /
// 0 prefix, underscores between digits and after a prefix.
Result<std::int64_t> ParseInt(std::string_view text);

// 1 t T TRUE true True / 0 f F FALSE false False.
Result<bool> ParseBool(std::string_view text);

// Stores a value typed for the flag; the error is the parser's
// "invalid argument" text.
Status SetFlag(Flag& flag, std::string_view value);

// Reads the flags among args into their variables; returns the positional
// arguments in order. The error text is the parser's message.
Result<std::vector<std::string>> ParseFlags(FlagSet& flags, const std::vector<std::string>& args);

}  // namespace velk::cli
