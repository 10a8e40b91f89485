#include "util/signal_cleanup.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <list>

namespace velk {
namespace {

// Every path ever published stays alive until the process ends: a handler
// on another thread may still be reading the one just replaced.
std::list<std::string> published;
std::atomic<const std::string*> current{nullptr};

extern "C" void EndAfterCleanup(int sig) {
  const int saved_errno = errno;
  if (const std::string* path = current.load(std::memory_order_acquire); path && !path->empty()) {
    ::unlink(path->c_str());
  }
  EndBySignal(sig);
  errno = saved_errno;
}

}  // namespace

SignalCleanup::SignalCleanup() {
  handlers_.emplace(EndAfterCleanup);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &pipe_before_);
}

SignalCleanup::~SignalCleanup() {
  Keep();
  handlers_.reset();
  sigaction(SIGPIPE, &pipe_before_, nullptr);
}

void SignalCleanup::Remove(std::string path) {
  published.push_back(std::move(path));
  current.store(&published.back(), std::memory_order_release);
}

void SignalCleanup::Keep() { current.store(nullptr, std::memory_order_release); }

EndingSignalsHeld::EndingSignalsHeld() {
  const sigset_t set = EndingSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, &before_);
}

EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace velk
