#include "util/signal_cleanup.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <list>

namespace velk {
namespace {

struct Targets {
  std::string first;
  std::string second;
};

// Every set of targets ever published stays alive until the process ends: a
// handler on another thread may still be reading the one just replaced.
std::list<Targets> published;
std::atomic<const Targets*> current{nullptr};

void Unlink(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

extern "C" void EndAfterCleanup(int sig) {
  const int saved_errno = errno;
  if (const Targets* t = current.load(std::memory_order_acquire)) {
    Unlink(t->first);
    Unlink(t->second);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  // Blocked until this handler returns, then delivered with the default action.
  raise(sig);
  errno = saved_errno;
}

sigset_t EndingSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

SignalCleanup::SignalCleanup() {
  struct sigaction ours {};
  ours.sa_handler = EndAfterCleanup;
  // One cleanup at a time on a thread, whichever of the signals comes.
  ours.sa_mask = EndingSet();
  ours.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) {
    sigaction(kEnding[i], nullptr, &before_[i]);
    if (before_[i].sa_handler != SIG_IGN) sigaction(kEnding[i], &ours, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &pipe_before_);
}

SignalCleanup::~SignalCleanup() {
  Keep();
  for (int i = 0; i < 3; ++i) {
    if (before_[i].sa_handler != SIG_IGN) sigaction(kEnding[i], &before_[i], nullptr);
  }
  sigaction(SIGPIPE, &pipe_before_, nullptr);
}

void SignalCleanup::Remove(std::string first, std::string second) {
  published.push_back({std::move(first), std::move(second)});
  current.store(&published.back(), std::memory_order_release);
}

void SignalCleanup::Keep() { current.store(nullptr, std::memory_order_release); }

EndingSignalsHeld::EndingSignalsHeld() {
  const sigset_t set = EndingSet();
  pthread_sigmask(SIG_BLOCK, &set, &before_);
}

EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace velk
