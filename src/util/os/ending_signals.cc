/*
 * Lists once, in a static vector, the signals from outside whose default ends the process. An
 * object installs one shared handler for them and puts the earlier dispositions back when it goes.
 * EndBySignal lets that handler end the process with the signal's own default action.
 */
#include "util/os/ending_signals.h"

#include <vector>

namespace velk {

std::span<const int> EndingSignals() {
  static const std::vector<int> list = [] {
    std::vector<int> l{SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                       SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR};
#ifdef SIGSTKFLT
    l.push_back(SIGSTKFLT);
#endif
    // SIGRTMIN is the first one the C library does not keep for itself.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) l.push_back(sig);
    return l;
  }();
  return list;
}

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : EndingSignals()) sigaddset(&set, sig);
  return set;
}

EndingSignalHandlers::EndingSignalHandlers(void (*handler)(int)) {
  struct sigaction ours {};
  ours.sa_handler = handler;
  // One handler at a time on a thread, whichever of the signals comes.
  ours.sa_mask = EndingSignalSet();
  // Interrupted system calls resume after the handler returns instead of failing with EINTR.
  ours.sa_flags = SA_RESTART;
  for (int sig : EndingSignals()) {
    // At most kMax signals are taken over; any further ones keep their dispositions.
    if (count_ == kMax) break;
    struct sigaction before {};
    if (sigaction(sig, nullptr, &before) != 0) continue;
    // With SA_SIGINFO the handler sits in sa_sigaction, so sa_handler is compared only when that
    // flag is clear.
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) continue;
    if (sigaction(sig, &ours, nullptr) != 0) continue;
    // Only signals actually replaced are saved, so the destructor restores exactly those.
    saved_[count_++] = {sig, before};
  }
}

EndingSignalHandlers::~EndingSignalHandlers() {
  for (std::size_t i = 0; i < count_; ++i) sigaction(saved_[i].sig, &saved_[i].before, nullptr);
}

void EndBySignal(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

}  // namespace velk
