// Reads a password from the terminal without echoing it.
#pragma once

#include <optional>
#include <string>

#include "util/error.h"

namespace velk::cli {

struct PasswordEntry {
  std::string bytes;           // what was collected, also beside an error
  std::optional<Error> error;  // not a terminal, settings refused, read failed
};

// Reads from the terminal on fd with echo off, canonical input, the signal
// keys on and CR read as LF; the previous settings are put back afterwards,
// and also when a signal ends or stops the process part-way, dropping what
// was typed ahead (QuietTerminal).
// Only a line feed ends the entry; CR bytes are dropped and a backspace byte
// drops the last byte. An empty read (the end-of-input key on an empty line)
// does not end it either, unless the terminal has hung up: then, or after
// kMaxEmptyReads empty reads in a row, the entry ends with an error.
// When fd is not a terminal nothing is read.
PasswordEntry ReadPassword(int fd);

inline constexpr int kMaxEmptyReads = 1000;

}  // namespace velk::cli
