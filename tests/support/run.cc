/*
 * Starts a program as a child with a rebuilt environment, pipes on its standard descriptors and
 * default signal handling. It then feeds the child's input and drains its output through one poll
 * loop until both output pipes close or the deadline passes. RunVelk only passes the built
 * binary's path on to RunProgram. A TempDir owns its directory until it is destroyed, and
 * NoCoreFiles keeps the old core limit so it can put it back.
 */
#include "support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/emulator.h"

extern char** environ;

namespace velk::test {

RunResult RunVelk(const std::vector<std::string>& args, const RunOptions& options) {
  return RunProgram(VELK_BINARY, args, options);
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  // The fresh HOME lives only for this call. Its destructor runs after the child has been waited
  // for and removes whatever the program left there.
  TempDir home;
  std::map<std::string, std::string> env;
  // Only PATH is carried over from the test's own environment; everything else the program sees
  // comes from here or from options.env.
  if (const char* path = std::getenv("PATH")) env["PATH"] = path;
  env["HOME"] = home.path();
  // Overrides are applied after PATH and HOME, so a test can replace or remove even those two;
  // nullopt erases the variable.
  for (const auto& [name, value] : options.env) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  // env_text must outlive the spawn, because envp holds raw pointers into its strings; the same
  // holds for argv_text and argv below.
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_text = CommandFor(program);
  // Inside the shell, $0 is the CA file and "$@" is the rest of argv, so the program runs with its
  // own arguments once the bind mount succeeds. A failed mount makes the shell stop before running
  // it.
  if (!options.trusted_ca.empty()) {
    // unshare execs in place, so the process id stays the program's.
    argv_text.insert(argv_text.begin(),
                     {"/usr/bin/unshare", "-m", "--", "/bin/sh", "-c",
                      "mount --bind \"$0\" /etc/ssl/certs/ca-certificates.crt && exec \"$@\"", options.trusted_ca});
  }
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in[2], out[2], err[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child; only the copies dup2'd onto 0 to 2
  // survive exec. Without the flag the child would inherit in[1], and its stdin would never reach
  // end of file.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // ends[fd] is the pipe end that becomes descriptor fd in the child: the read end for stdin and
  // the write ends for stdout and stderr.
  const int ends[] = {in[0], out[1], err[1]};
  for (int fd = 0; fd < 3; ++fd) {
    // A closed descriptor still has its parent side. For 1 or 2 the read end sees end of file as
    // soon as the parent closes the write end below. For 0 the first write fails with EPIPE, which
    // ends the input.
    if (std::find(options.closed.begin(), options.closed.end(), fd) != options.closed.end()) {
      posix_spawn_file_actions_addclose(&actions, fd);
    } else {
      posix_spawn_file_actions_adddup2(&actions, ends[fd], fd);
    }
  }
  // The child changes directory before exec, so relative paths in args resolve against cwd.
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  // As from a shell: the signals a test runner may ignore or block come at
  // the program with their default actions.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends at once, so its reads see end of file as soon as the child,
  // the only other holder, closes them or exits.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // posix_spawn returns its error number instead of setting errno, hence strerror(rc).
  if (rc != 0) throw std::runtime_error(std::string("spawn: ") + std::strerror(rc));
  // The callback runs on this thread before any input is written, and the deadline is computed
  // only after it returns.
  if (options.started) options.started(pid);

  // Ignoring SIGPIPE makes a write to a child that stopped reading fail with EPIPE, which the loop
  // treats as the end of input, instead of killing the test process. The setting is process-wide
  // and outlives this call.
  signal(SIGPIPE, SIG_IGN);
  std::string_view pending = options.stdin_data;
  // With nothing to send, stdin is closed at once so the program reads end of file rather than
  // waiting for input.
  if (pending.empty()) close(in[1]);
  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  bool out_open = true, err_open = true, in_open = !pending.empty();
  // The loop ends when both output pipes close, not when the process exits, so any process still
  // holding the pipes keeps it going until the deadline.
  while (out_open || err_open) {
    std::vector<pollfd> fds;
    if (out_open) fds.push_back({out[0], POLLIN, 0});
    if (err_open) fds.push_back({err[0], POLLIN, 0});
    if (in_open) fds.push_back({in[1], POLLOUT, 0});
    // The remaining time is recomputed each round, so options.timeout bounds the whole run rather
    // than each poll. At the deadline the child is killed and the output read so far is kept.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    // EINTR only repeats the round; any other poll failure abandons the loop.
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (auto& p : fds) {
      if (!p.revents) continue;
      // Writes go in whatever size the pipe accepts. A short write only trims pending; a failure
      // or the last byte closes the write end so the program sees end of file.
      if (p.fd == in[1]) {
        ssize_t n = write(in[1], pending.data(), pending.size());
        if (n > 0) pending.remove_prefix(static_cast<std::size_t>(n));
        if (n < 0 || pending.empty()) {
          close(in[1]);
          in_open = false;
        }
        continue;
      }
      char buf[65536];
      ssize_t n = read(p.fd, buf, sizeof buf);
      // A read of 0 (end of file) or an error marks that pipe finished; its data so far stays in
      // the result.
      if (n <= 0) {
        (p.fd == out[0] ? out_open : err_open) = false;
        continue;
      }
      (p.fd == out[0] ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
    }
  }
  // Reached only when the deadline or a poll failure left input unsent.
  if (in_open) close(in[1]);
  close(out[0]);
  close(err[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // A normal exit gives its code and a signal gives 128 plus the signal number, e.g. the
  // deadline's SIGKILL (9) yields 137.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velk-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so pattern must be a writable buffer. It
  // creates the directory with mode 0700.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything removable again, whatever a test did to the modes.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Only directories need this, because removing a file depends on its directory's permissions,
    // not its own; errors land in ec and are ignored.
    if (it->is_directory(ec)) chmod(it->path().c_str(), 0700);
  }
  // The root is reset separately, since the iterator yields only the entries below it.
  chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, ec);
}

NoCoreFiles::NoCoreFiles() {
  getrlimit(RLIMIT_CORE, &saved_);
  // Only the soft limit drops to 0. The hard limit stays, so the destructor can raise the soft
  // limit back without privilege.
  rlimit none{0, saved_.rlim_max};
  setrlimit(RLIMIT_CORE, &none);
}

NoCoreFiles::~NoCoreFiles() { setrlimit(RLIMIT_CORE, &saved_); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // An unreadable dir leaves ec set and yields no entries, so the result is empty rather than an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool IsEmptyDirectory(const std::string& dir) {
  std::error_code ec;
  // is_empty is asked only of an existing directory, and an error in either call gives false.
  return std::filesystem::is_directory(dir, ec) && std::filesystem::is_empty(dir, ec) && !ec;
}

bool FileExists(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link that points nowhere counts as absent.
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace velk::test
