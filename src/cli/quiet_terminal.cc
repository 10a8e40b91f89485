#include "cli/quiet_terminal.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <optional>

#include "util/os/ending_signals.h"

namespace velk::cli {
namespace {

// Read by the handlers, so only plain data written before they are installed.
int terminal_fd = -1;
termios saved_settings;
termios quiet_settings;
// Whether the entry is still on: a SIGCONT after it must leave the settings be.
volatile sig_atomic_t entry_on = 0;

// The job control signals; the ending ones are EndingSignalHandlers'.
constexpr int kHandled[] = {SIGTSTP, SIGCONT};
struct sigaction previous[std::size(kHandled)];
bool installed[std::size(kHandled)];
std::optional<EndingSignalHandlers> ending;

// Async-signal-safe. A background job that changed the settings would be
// stopped for it, and they are not ours to change then anyway.
bool MayTouch() {
  pid_t owner = tcgetpgrp(terminal_fd);
  return owner == -1 || owner == getpgrp();
}

void Apply(const termios& settings) {
  if (MayTouch()) tcsetattr(terminal_fd, TCSANOW, &settings);
}

// For an entry that a signal ends or stops before its line feed: what was
// typed ahead and not yet read is dropped, or the shell after this process
// would take it for its own command line, and the prompt's line is ended.
// Async-signal-safe.
void PutBackAndDrop() {
  if (!MayTouch()) return;
  tcsetattr(terminal_fd, TCSANOW, &saved_settings);
  tcflush(terminal_fd, TCIFLUSH);
  [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, "\n", 1);
}

void PutBackAndDie(int sig) {
  PutBackAndDrop();
  EndBySignal(sig);
}

void PutBackAndStop(int) {
  int saved_errno = errno;
  PutBackAndDrop();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  struct sigaction ours;
  sigaction(SIGTSTP, &default_action, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stopped here until continued
  sigaction(SIGTSTP, &ours, nullptr);
  // The kernel drops the stop in an orphaned process group, and no SIGCONT
  // follows then.
  if (entry_on) Apply(quiet_settings);
  errno = saved_errno;
}

void Quieten(int) {
  int saved_errno = errno;
  if (entry_on) Apply(quiet_settings);
  errno = saved_errno;
}

}  // namespace

QuietTerminal::QuietTerminal(int fd, const termios& saved, const termios& quiet) {
  terminal_fd = fd;
  saved_settings = saved;
  quiet_settings = quiet;
  ending.emplace(PutBackAndDie);
  for (std::size_t i = 0; i < std::size(kHandled); ++i) {
    const int sig = kHandled[i];
    installed[i] = false;
    if (sigaction(sig, nullptr, &previous[i]) != 0) continue;
    if (sig != SIGCONT && previous[i].sa_handler == SIG_IGN && !(previous[i].sa_flags & SA_SIGINFO)) continue;
    struct sigaction handler {};
    handler.sa_handler = sig == SIGTSTP ? PutBackAndStop : Quieten;
    handler.sa_flags = SA_RESTART;
    sigemptyset(&handler.sa_mask);
    installed[i] = sigaction(sig, &handler, nullptr) == 0;
  }
  entry_on = 1;
  if (tcsetattr(fd, TCSANOW, &quiet) != 0) {
    int saved_errno = errno;
    entry_on = 0;
    Uninstall();
    errno = saved_errno;
    return;
  }
  ok_ = true;
}

QuietTerminal::~QuietTerminal() {
  if (!ok_) return;
  entry_on = 0;
  tcsetattr(terminal_fd, TCSANOW, &saved_settings);
  Uninstall();
}

void QuietTerminal::Uninstall() {
  for (std::size_t i = 0; i < std::size(kHandled); ++i) {
    if (installed[i]) sigaction(kHandled[i], &previous[i], nullptr);
    installed[i] = false;
  }
  ending.reset();
}

}  // namespace velk::cli
