// Running cross-built test programs on a machine of another architecture.
//
// When the kernel cannot start a foreign binary by itself (no binfmt_misc
// handler), scripts/cross_test.sh sets VELK_TEST_EMULATOR to the emulator's
// command words, blank-separated, its program as an absolute path (for
// example "/usr/bin/qemu-aarch64-static"). Every program built for another
// machine than the test itself runs on is then started through it; the
// machine's own programs (sh, tmux, ...) are started as they are. Unset or
// empty: everything runs directly.
#pragma once

#include <string>
#include <vector>

namespace velk::test {

// The argument vector that starts `program`: the emulator's words when the
// program needs them, then the program itself.
std::vector<std::string> CommandFor(const std::string& program);

// The same words joined by blanks, for a shell command line.
std::string CommandLineFor(const std::string& program);

// A directory to put first on PATH so that a shell finds `program` by its
// file name: the program's own directory, or, under an emulator, `scratch`
// (made if missing) with a small script of that name in it that starts the
// program through the emulator.
std::string PathDirFor(const std::string& program, const std::string& scratch);

}  // namespace velk::test
