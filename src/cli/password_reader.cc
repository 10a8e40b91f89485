#include "cli/password_reader.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/quiet_terminal.h"

namespace velk::cli {
namespace {

constexpr char kBackspace = 8;

Error SystemError(const char* what) { return Error{std::string(what) + ": " + std::strerror(errno)}; }

// After an empty read: a terminal that went away keeps giving empty reads at
// once, while a live one just saw the end-of-input key. Waiting for the next
// event tells the two apart without spinning.
bool HungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, -1) < 0) {
    if (errno != EINTR) return true;
  }
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

PasswordEntry Collect(int fd) {
  PasswordEntry entry;
  int empty_reads = 0;
  for (;;) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      entry.error = SystemError("read password");
      return entry;
    }
    if (n == 0) {
      if (++empty_reads >= kMaxEmptyReads || HungUp(fd)) {
        entry.error = Error{"read password: the terminal went away"};
        return entry;
      }
      continue;
    }
    empty_reads = 0;
    if (c == '\n') return entry;
    if (c == '\r') continue;
    if (c == kBackspace) {
      if (!entry.bytes.empty()) entry.bytes.pop_back();
      continue;
    }
    entry.bytes += c;
  }
}

}  // namespace

PasswordEntry ReadPassword(int fd) {
  termios saved;
  if (tcgetattr(fd, &saved) != 0) return {{}, SystemError("read password")};
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  quiet.c_lflag |= ICANON | ISIG;
  quiet.c_iflag |= ICRNL;
  QuietTerminal terminal(fd, saved, quiet);
  if (!terminal.ok()) return {{}, SystemError("read password")};
  return Collect(fd);
}

}  // namespace velk::cli
