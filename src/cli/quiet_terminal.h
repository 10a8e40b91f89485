// The terminal's settings for a password entry, kept safe from the job
// control and termination signals that may come while the user types.
#pragma once

#include <termios.h>

namespace velk::cli {

// Switches the terminal on fd from `saved` to `quiet` and back again when
// destroyed. While it lives:
// - an ending signal (EndingSignals: SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1
//   and the rest) puts `saved` back, and the process then dies of the signal
//   as it would have;
// - SIGTSTP puts `saved` back before the process stops, and SIGCONT
//   switches to `quiet` again, so a shell never sees the quiet settings and
//   the entry goes on without echo;
// - in both cases the input typed ahead and not yet read is discarded, so
//   that the shell does not read it, and a line feed on standard output
//   ends the prompt's line;
// - a signal that was ignored stays ignored.
// The earlier dispositions of these signals come back with `saved`. The
// settings are only touched from a handler while this process group owns the
// terminal (or it is not the controlling one), as a background job would be
// stopped for it. One at a time in a process.
class QuietTerminal {
 public:
  QuietTerminal(int fd, const termios& saved, const termios& quiet);
  ~QuietTerminal();
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

  // False when the terminal refused `quiet`, with errno telling why; nothing
  // is changed then.
  bool ok() const { return ok_; }

 private:
  void Uninstall();

  bool ok_ = false;
};

}  // namespace velk::cli
