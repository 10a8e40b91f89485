// The signals that end the process when it does not catch them, and that
// come to it from outside: a user at the terminal or with kill, another
// program, or the kernel's limits. The faults of the program's own code
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) are not among
// them, nor SIGPIPE, which shows as a failed write where output is written.
#pragma once

#include <signal.h>

#include <cstddef>
#include <span>

namespace velk {

// SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
// SIGPROF, SIGXCPU, SIGXFSZ, SIGIO, SIGPWR, SIGSTKFLT and every real-time
// signal the C library leaves to programs. Not for a signal handler: the
// first call makes the list.
std::span<const int> EndingSignals();

// The same as a set.
sigset_t EndingSignalSet();

// While it lives, every ending signal runs `handler`, with all of them
// blocked meanwhile, except one that was ignored when it was made: that one
// stays ignored, as the user or the parent wanted. The earlier dispositions
// come back when it goes. The handler is expected to end the process with
// EndBySignal, after putting right what must not outlive it.
class EndingSignalHandlers {
 public:
  explicit EndingSignalHandlers(void (*handler)(int));
  ~EndingSignalHandlers();
  EndingSignalHandlers(const EndingSignalHandlers&) = delete;
  EndingSignalHandlers& operator=(const EndingSignalHandlers&) = delete;

 private:
  static constexpr std::size_t kMax = 64;
  struct Saved {
    int sig;
    struct sigaction before;
  };
  Saved saved_[kMax];
  std::size_t count_ = 0;
};

// For the handler of an ending signal: puts the default action back and
// raises the signal again; it is blocked until the handler returns, and then
// ends the process as it would have without the handler. Async-signal-safe.
void EndBySignal(int sig);

}  // namespace velk
