/*
 * Opens a pseudo-terminal pair so tests can type at the master end and read what it shows.
 * Terminal settings are read on the slave end. A program can be started with the slave as its
 * controlling terminal and standard streams. WaitVelkStatus drains output while polling waitpid,
 * and kills the child at the deadline.
 */
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/emulator.h"

namespace velk::test {

Pty::Pty() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // grantpt and unlockpt must succeed before the slave name can be opened.
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("posix_openpt");
  const char* name = ptsname(master_);
  if (name == nullptr) throw std::runtime_error("ptsname");
  // The test keeps the slave open for Settings and WaitInputTaken. O_NOCTTY keeps it from becoming
  // the test's own controlling terminal.
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) throw std::runtime_error("open pty slave");
}

Pty::~Pty() {
  if (slave_ >= 0) close(slave_);
  CloseMaster();
}

// Setting -1 lets the destructor run after an explicit close without closing again.
void Pty::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void Pty::Type(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried, and a partial write continues from where it stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("write pty");
    done += static_cast<std::size_t>(n);
  }
}

std::string Pty::Drain() {
  std::string out;
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    // A zero timeout makes this return at once when nothing is waiting.
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return out;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

std::string Pty::ReadUntil(const std::string& text, std::chrono::seconds limit) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + limit;
  // Stops when text is found, at the deadline, or when a read fails. It returns everything read,
  // which can run past text. The whole of out is searched, so text split across reads is still
  // found.
  while (out.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) continue;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

bool Pty::WaitEchoOff(std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // ECHO is read from the slave's settings, which the program on the terminal changes.
    if (!(Settings().c_lflag & ECHO)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool Pty::WaitInputTaken(std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Polling the terminal end first lets it take in what was typed, which
    // the kernel hands over a moment later.
    pollfd p{slave_, POLLIN, 0};
    // No readable bytes on the slave means the program has read everything typed so far.
    if (poll(&p, 1, 0) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

termios Pty::Settings() const {
  termios t;
  if (tcgetattr(slave_, &t) != 0) throw std::runtime_error("tcgetattr");
  return t;
}

// Compares flags, control characters and speeds field by field, so termios fields outside these do
// not count.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

pid_t SpawnVelkOnPty(Pty& pty, const std::vector<std::string>& args, const std::string& home,
                     const std::map<std::string, std::string>& env) {
  // The command line comes from CommandFor, and the test's args are appended after it.
  std::vector<std::string> argv = CommandFor(VELK_BINARY);
  argv.insert(argv.end(), args.begin(), args.end());
  return SpawnOnPty(pty, argv, home, env);
}

pid_t SpawnOnPty(Pty& pty, const std::vector<std::string>& argv_text, const std::string& home,
                 const std::map<std::string, std::string>& env) {
  // PATH is taken from the test only when env lacks it, because emplace does not overwrite. HOME
  // is always set to home.
  std::map<std::string, std::string> vars = env;
  if (const char* path = std::getenv("PATH")) vars.emplace("PATH", path);
  vars["HOME"] = home;
  std::vector<std::string> env_text;
  for (const auto& [name, value] : vars) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp and argv point into env_text and argv_text, which live until execve. They are built
  // before fork so the child needs no allocation.
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const auto& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int slave = pty.slave();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // Only async-signal-safe calls until exec. The signals come at velk
    // with their default actions, whatever the test runner did with them.
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A new session has no controlling terminal, which lets TIOCSCTTY make the slave its
    // controlling terminal.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    // execve does not search PATH, so argv[0] must be an absolute path. If it fails, _exit(127)
    // leaves without running the parent's exit handlers.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

int WaitVelk(pid_t pid, Pty& pty, std::string& shown, std::chrono::seconds limit, int* ended_by) {
  std::optional<int> wstatus = WaitVelkStatus(pid, pty, shown, limit);
  // An exit with code 3 returns 3 and sets ended_by to 0. Death by SIGTERM returns -1 and sets
  // ended_by to SIGTERM. A kill at the deadline gives no status, so it returns -1 with ended_by 0.
  if (ended_by) *ended_by = wstatus && WIFSIGNALED(*wstatus) ? WTERMSIG(*wstatus) : 0;
  return wstatus && WIFEXITED(*wstatus) ? WEXITSTATUS(*wstatus) : -1;
}

std::optional<int> WaitVelkStatus(pid_t pid, Pty& pty, std::string& shown, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Draining on every turn keeps the child from blocking on a full terminal buffer.
    shown += pty.Drain();
    int wstatus = 0;
    pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) {
      // Drains once more after exit to collect output written just before the child ended.
      shown += pty.Drain();
      return wstatus;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // Kills the child and reaps it before returning.
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      return std::nullopt;
    }
    pollfd p{pty.master(), POLLIN, 0};
    // The poll wakes early when output arrives and otherwise ticks every 50 ms.
    poll(&p, 1, 50);
  }
}

}  // namespace velk::test
