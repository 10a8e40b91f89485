// Writing to a standard stream so that each write reaches it at once: a
// prompt shows before its reply is read, a message before a progress line.
// A write that fails does not stop the run; the first failure is kept and
// told at its end (OutputFailure).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

void Write(std::FILE* stream, std::string_view text);

// A large piece with one system call (more only when the descriptor takes
// part of it), past the stream's buffer, which is emptied first.
void WriteDirect(std::FILE* stream, std::string_view text);

// Empties the buffers of standard output and standard error and gives the
// line that tells why writing either of them failed during the run ("write
// error: " and the cause), or nothing when all went out. A reader that
// went away (a closed pipe) is no failure to tell.
std::optional<std::string> OutputFailure();

}  // namespace velk
