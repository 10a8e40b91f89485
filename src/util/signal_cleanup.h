// Files that must not outlive an interrupted run.
#pragma once

#include <csignal>
#include <optional>
#include <string>

#include "util/ending_signals.h"

namespace velk {

// While one lives, an ending signal (EndingSignals) first removes the file it
// was last told of and then ends the process by that same signal, with its
// default action. SIGPIPE is ignored meanwhile, so output to a reader that has
// gone only fails its writes. A signal that was ignored when the object was
// made stays ignored; the earlier dispositions come back when it goes.
//
// The handler may run on any thread. It calls only unlink, sigaction and
// raise, and reads paths that were complete before they were published.
// One object at a time per process.
class SignalCleanup {
 public:
  SignalCleanup();
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

  // From now on a signal removes this file (an empty path is skipped).
  void Remove(std::string path);
  // From now on a signal removes nothing.
  void Keep();

 private:
  std::optional<EndingSignalHandlers> handlers_;
  struct sigaction pipe_before_;
};

// Blocks the ending signals on the calling thread while it lives, so that a
// step and the Remove that covers it happen as one.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace velk
