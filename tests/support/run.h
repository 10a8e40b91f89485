// Runs the built velk binary the way a user's shell would.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velk::test {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status; 128 + signal number when killed
};

struct RunOptions {
  std::string stdin_data;
  // Variables set (a value) or removed (nullopt) on top of a clean environment
  // that keeps PATH and sets HOME to a fresh temporary directory.
  std::map<std::string, std::optional<std::string>> env;
  std::string cwd;  // empty: the test's own
  std::chrono::seconds timeout{60};
  // Standard descriptors (0, 1, 2) the program starts without; what it writes
  // there is not collected, and stdin_data is not given when 0 is among them.
  std::vector<int> closed;
  // Told the program's process id as soon as it runs.
  std::function<void(pid_t)> started;
  // A CA file the program trusts instead of the system's roots: it runs in a
  // private mount namespace with the file over the system bundle (needs root).
  std::string trusted_ca;
};

// Runs the program at the absolute path `program` with `args`, collecting
// its output.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

// RunProgram for the built velk binary.
RunResult RunVelk(const std::vector<std::string>& args, const RunOptions& options = {});

// A fresh, empty temporary directory, removed with everything in it at exit
// of the owning object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// No core files from a signal whose default action dumps one, while it lives.
class NoCoreFiles {
 public:
  NoCoreFiles();
  ~NoCoreFiles();
  NoCoreFiles(const NoCoreFiles&) = delete;
  NoCoreFiles& operator=(const NoCoreFiles&) = delete;

 private:
  rlimit saved_{};
};

std::string ReadFile(const std::string& path);
// The names in `dir`, sorted; none when it cannot be read.
std::vector<std::string> Listing(const std::string& dir);
// Whether `dir` is a directory that holds nothing.
bool IsEmptyDirectory(const std::string& dir);
bool FileExists(const std::string& path);

}  // namespace velk::test
