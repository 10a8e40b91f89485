/*
 * Removes the last published file on an ending signal, then ends the process by that signal.
 * Entries live in a list for the whole process, so a pointer the handler has loaded never dangles.
 * RemoveOnSignal publishes an entry with a release store, and the handler's acquire load sees its
 * complete string. The object also ignores SIGPIPE while it lives and restores the earlier action
 * afterwards.
 */
#include "util/os/signal_cleanup.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <list>

namespace velk {
namespace {

// Every entry ever made stays alive until the process ends: a handler on
// another thread may still be reading the one just replaced.
std::list<SignalCleanup::Entry> published;
std::atomic<const SignalCleanup::Entry*> current{nullptr};

extern "C" void EndAfterCleanup(int sig) {
  const int saved_errno = errno;
  // errno is restored before the handler returns, because lstat and unlink may overwrite the value
  // the interrupted code relies on.
  if (const SignalCleanup::Entry* entry = current.load(std::memory_order_acquire); entry && !entry->path.empty()) {
    struct stat st;
    // This is the same identity test as OutputFile::IsAt: a regular file, not followed through a
    // symlink, with the recorded device and inode.
    if (::lstat(entry->path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == entry->id.device &&
        st.st_ino == entry->id.inode) {
      ::unlink(entry->path.c_str());
    }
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
  // The entry is cleared before the handlers go, so nothing is removed afterwards.
  RemoveNothingOnSignal();
  handlers_.reset();
  sigaction(SIGPIPE, &pipe_before_, nullptr);
}

const SignalCleanup::Entry* SignalCleanup::MakeEntry(std::string path, FileIdentity id) {
  // List nodes never move, so each returned pointer stays valid as more entries are added.
  published.push_back(Entry{std::move(path), id});
  return &published.back();
}

void SignalCleanup::RemoveOnSignal(const Entry* entry) noexcept { current.store(entry, std::memory_order_release); }

EndingSignalsHeld::EndingSignalsHeld() {
  const sigset_t set = EndingSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, &before_);
}

EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace velk
