// Preloaded into a program under test: notes each completed fsync, fdatasync
// and rename, one line each, in the file that VELK_TEST_SYNC_LOG names, so
// that a test can tell in which order the program made its data durable.
//   fsync PATH          (the path the descriptor has at the time)
//   rename FROM TO      (both absolute)
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

void Note(const std::string& line) {
  const char* log = std::getenv("VELK_TEST_SYNC_LOG");
  if (!log) return;
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  // One write per line: lines of several threads do not mix.
  (void)!write(fd, text.data(), text.size());
  close(fd);
}

std::string PathOf(int fd) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
}

// A relative path as the absolute one it stands for.
std::string PathAt(int dir, const char* path) {
  if (path[0] == '/') return path;
  if (dir != AT_FDCWD) return PathOf(dir) + "/" + path;
  char cwd[4096];
  return std::string(getcwd(cwd, sizeof cwd) ? cwd : "?") + "/" + path;
}

template <typename Fn>
Fn Real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fsync(int fd) {
  static const auto real = Real<int (*)(int)>("fsync");
  const int done = real(fd);
  if (done == 0) Note("fsync " + PathOf(fd));
  return done;
}

int fdatasync(int fd) {
  static const auto real = Real<int (*)(int)>("fdatasync");
  const int done = real(fd);
  if (done == 0) Note("fsync " + PathOf(fd));
  return done;
}

int rename(const char* from, const char* to) {
  static const auto real = Real<int (*)(const char*, const char*)>("rename");
  const int done = real(from, to);
  if (done == 0) Note("rename " + PathAt(AT_FDCWD, from) + " " + PathAt(AT_FDCWD, to));
  return done;
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
  const int done = real(from_dir, from, to_dir, to);
  if (done == 0) Note("rename " + PathAt(from_dir, from) + " " + PathAt(to_dir, to));
  return done;
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  static const auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  const int done = real(from_dir, from, to_dir, to, flags);
  if (done == 0) Note("rename " + PathAt(from_dir, from) + " " + PathAt(to_dir, to));
  return done;
}

}  // extern "C"
