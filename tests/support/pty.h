// A pseudo-terminal pair for tests that need a real terminal.
#pragma once

#include <termios.h>

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velk::test {

class Pty {
 public:
  Pty();  // both ends open, the terminal in its default settings
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  void CloseMaster();

  // Types bytes as the user would.
  void Type(const std::string& bytes);
  // Everything the terminal shows right now, without waiting.
  std::string Drain();
  // Reads what the terminal shows until `text` has appeared (or the deadline).
  std::string ReadUntil(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30));
  // Waits until the terminal's echo is switched off (or the deadline).
  bool WaitEchoOff(std::chrono::seconds limit = std::chrono::seconds(30));
  // Waits until the program on the terminal has read every byte typed so far
  // that it could read (or the deadline).
  bool WaitInputTaken(std::chrono::seconds limit = std::chrono::seconds(30));
  termios Settings() const;

 private:
  int master_ = -1;
  int slave_ = -1;
};

bool SameSettings(const termios& a, const termios& b);

// Starts the built velk with the pty as its controlling terminal and as its
// standard input, output and error, in a clean environment (PATH, and HOME
// set to `home`) plus `env`.
pid_t SpawnVelkOnPty(Pty& pty, const std::vector<std::string>& args, const std::string& home,
                     const std::map<std::string, std::string>& env = {});

// The same for any program: `argv` starts with its absolute path.
pid_t SpawnOnPty(Pty& pty, const std::vector<std::string>& argv, const std::string& home,
                 const std::map<std::string, std::string>& env = {});

// Collects what the terminal shows until the process ends (or the deadline,
// when it is killed); returns its exit status, -1 when killed. `ended_by`, if
// given, gets the signal that ended the process, 0 when none did.
int WaitVelk(pid_t pid, Pty& pty, std::string& shown, std::chrono::seconds limit = std::chrono::seconds(60),
             int* ended_by = nullptr);

// The same, giving the wait status as waitpid reports it; none when killed at
// the deadline.
std::optional<int> WaitVelkStatus(pid_t pid, Pty& pty, std::string& shown,
                                  std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace velk::test
