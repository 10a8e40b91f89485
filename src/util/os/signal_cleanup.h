// Files that must not outlive an interrupted run.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <optional>
#include <string>

#include "util/os/ending_signals.h"

namespace velk {

// Which file a path must still lead to for it to be removed: a name that
// somebody else has taken meanwhile is left alone.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

// While one lives, an ending signal (EndingSignals) first removes the file it
// was last told of, if that path still leads to that very file, and then ends
// the process by that same signal, with its default action. SIGPIPE is
// ignored meanwhile, so output to a reader that has gone only fails its
// writes. A signal that was ignored when the object was made stays ignored;
// the earlier dispositions come back when it goes.
//
// The handler may run on any thread. It calls only lstat, unlink, sigaction
// and raise, and reads entries that were complete before they were published.
// One object at a time per process.
class SignalCleanup {
 public:
  struct Entry {
    std::string path;
    FileIdentity id;
  };

  SignalCleanup();
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

  // Makes an entry that RemoveOnSignal can publish later without
  // allocating; it stays valid for the rest of the process. Changes nothing
  // yet. One thread at a time.
  static const Entry* MakeEntry(std::string path, FileIdentity id);
  // From now on a signal removes this entry's file; nullptr: nothing.
  // Never fails.
  void RemoveOnSignal(const Entry* entry) noexcept;
  // MakeEntry and RemoveOnSignal in one.
  void RemoveOnSignal(std::string path, FileIdentity id) { RemoveOnSignal(MakeEntry(std::move(path), id)); }
  void RemoveNothingOnSignal() noexcept { RemoveOnSignal(nullptr); }

 private:
  std::optional<EndingSignalHandlers> handlers_;
  struct sigaction pipe_before_;
};

// Blocks the ending signals on the calling thread while it lives, so that a
// step and the RemoveOnSignal that covers it happen as one. A thread started
// meanwhile keeps them blocked for its whole life.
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
