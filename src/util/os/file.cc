/*
 * Carries out the file-system steps of a download: making a uniquely named output file, writing
 * and syncing it, renaming it into place, creating directories and locking them. An OutputFile
 * records the device and inode of its open descriptor when it is created. Before any rename or
 * removal it checks with lstat that its path still leads to that same regular file. When a
 * SignalCleanup is attached, the published signal-time entry is switched while EndingSignalsHeld
 * blocks the ending signals, so the file operation and the entry change together. Failures become
 * errors through SystemError, built from the operation, the path and errno.
 */
#include "util/os/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

namespace velk {

Error SystemError(std::string_view operation, std::string_view path, int errnum) {
  return Error{std::string(operation) + " " + std::string(path) + ": " + std::strerror(errnum)};
}

OutputFile::OutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
  struct stat st;
  // The identity comes from the descriptor, not the name, so it keeps naming the file this object
  // created even after something else takes its path.
  if (::fstat(fd_, &st) == 0) id_ = {st.st_dev, st.st_ino};
}

OutputFile::~OutputFile() {
  Close();
  if (kept_) return;
  // Without a cleanup, no handler knows of the file, so removing it needs no blocked signals.
  if (cleanup_) {
    // No signal may come between the entry's end and the removal.
    EndingSignalsHeld held;
    cleanup_->RemoveNothingOnSignal();
    RemoveOwn();
  } else {
    RemoveOwn();
  }
}

void OutputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting to -1 makes a second Close a no-op, for example the destructor's call after an
  // explicit one.
  fd_ = -1;
}

void OutputFile::RemoveOwn() noexcept {
  if (IsAt(path_)) ::unlink(path_.c_str());
}

void OutputFile::RemovedOnSignalBy(SignalCleanup& cleanup) {
  // MakeEntry allocates and may throw; cleanup_ is set only afterwards, so on a throw the object
  // stays unregistered.
  cleanup.RemoveOnSignal(SignalCleanup::MakeEntry(path_, id_));
  cleanup_ = &cleanup;
}

Status OutputFile::MoveTo(const std::string& to) {
  // Whatever can fail for want of memory comes before the rename.
  std::string moved_to = to;
  // The entry for the new name is made before the rename, so nothing that can fail comes after it.
  // On a failed rename this entry is never published, and the signal handler keeps the old path.
  const SignalCleanup::Entry* entry = cleanup_ ? SignalCleanup::MakeEntry(to, id_) : nullptr;
  std::optional<EndingSignalsHeld> held;
  if (cleanup_) held.emplace();
  // Whatever another user put at the name meanwhile is not ours to place.
  if (!IsAt(path_)) return Fail(Error{"rename " + path_ + ": replaced by another file"});
  if (std::rename(path_.c_str(), moved_to.c_str()) != 0) return Fail(SystemError("rename", path_, errno));
  // The swap cannot throw; the old name ends up in moved_to and is dropped.
  path_.swap(moved_to);
  // A signal that arrives during the rename stays pending until held ends. By then the handler
  // already sees the new name.
  if (cleanup_) cleanup_->RemoveOnSignal(entry);
  return {};
}

void OutputFile::Keep() noexcept {
  kept_ = true;
  // kept_ stops the destructor's removal, and clearing the entry stops the handler's.
  if (cleanup_) cleanup_->RemoveNothingOnSignal();
}

Status OutputFile::Sync() {
  int synced;
  do {
    synced = ::fsync(fd_);
  } while (synced != 0 && errno == EINTR);
  if (synced != 0) return Fail(SystemError("fsync", path_, errno));
  return {};
}

bool OutputFile::HasName() const {
  struct stat st;
  // When the descriptor is closed or fstat fails this cannot be checked, so the file counts as
  // named; a link count of 0 means every name was removed.
  return fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_nlink > 0;
}

bool OutputFile::IsAt(const std::string& path) const {
  struct stat st;
  // lstat does not follow a symlink, so a link put at the name, even one pointing to this file, is
  // not taken for it.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == id_.device && st.st_ino == id_.inode;
}

WriteOutcome OutputFile::Write(std::string_view bytes) {
  WriteOutcome out;
  while (out.count < bytes.size()) {
    // Partial writes resume where they stopped. For 10000 bytes with a first return of 4096, the
    // next call starts at offset 4096. On an error, count still holds what was written.
    ssize_t n = ::write(fd_, bytes.data() + out.count, bytes.size() - out.count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.error = SystemError("write", path_, errno);
      return out;
    }
    out.count += static_cast<std::size_t>(n);
  }
  return out;
}

Status MakeDirs(const std::string& path) {
  if (IsDirectory(path)) return {};
  std::size_t at = 0;
  while (at != std::string::npos) {
    // The search starts past the first byte, so a leading "/" is never tried. For "a/b/c" the
    // prefixes are "a", "a/b", then "a/b/c" once find gives npos.
    at = path.find('/', at + 1);
    std::string prefix = path.substr(0, at);
    // Skips the prefix at a doubled or trailing slash, such as "a/" for "a/", which mkdir would
    // already have handled as "a".
    if (prefix.empty() || prefix.ends_with('/')) continue;
    if (::mkdir(prefix.c_str(), 0777) == 0) continue;
    int err = errno;
    // mkdir on an existing directory may report EACCES or EROFS instead of EEXIST, so existence
    // decides. An existing non-directory is reported as ENOTDIR.
    if (err == EEXIST || err == EACCES || err == EROFS) {
      // Something is there already: fine when it is a directory.
      if (IsDirectory(prefix)) continue;
      if (err == EEXIST) err = ENOTDIR;
    }
    return Fail(SystemError("mkdir", prefix, err));
  }
  return {};
}

Result<std::unique_ptr<OutputFile>> CreateUniqueFile(std::string_view prefix, std::string_view suffix) {
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string path;
  int err = EEXIST;
  // Only a taken name (EEXIST) leads to another try, at most 100 of them; any other error stops at
  // once and is reported with the last path.
  for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      // Without the kernel's randomness, the process and the clock still
      // tell runs apart; O_EXCL keeps a clash harmless either way.
      std::uint64_t x = static_cast<std::uint64_t>(::getpid()) ^
                        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      for (unsigned char& r : random) {
        // Each step of this linear congruential generator yields one byte from its top eight bits.
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        r = static_cast<unsigned char>(x >> 56);
      }
    }
    path = std::string(prefix);
    // Each byte picks a character modulo 62; byte 200 gives 200 % 62 = 14, which is 'O'.
    for (unsigned char r : random) path += kLetters[r % kLetters.size()];
    path += suffix;
    // O_EXCL fails with EEXIST on any existing name, so the file is always new. O_CLOEXEC keeps it
    // out of child processes.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::unique_ptr<OutputFile>(new OutputFile(fd, path));
    err = errno;
  }
  return Fail(SystemError("open", path, err));
}

Status SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(SystemError("open", dir, errno));
  int synced;
  do {
    synced = ::fsync(fd);
  } while (synced != 0 && errno == EINTR);
  // errno is saved before close can overwrite it. EINVAL, the code for a file system that cannot
  // sync a directory, counts as success.
  const int err = errno;
  ::close(fd);
  if (synced != 0 && err != EINVAL) return Fail(SystemError("fsync", dir, err));
  return {};
}

std::size_t NameMax(const std::string& dir) {
  const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  // pathconf returns -1 on an error or when there is no fixed limit, and both fall back to 255.
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

DirectoryLock::DirectoryLock(const std::string& dir) {
  fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  int locked;
  do {
    // flock blocks until any other holder lets go. A signal's interruption is retried, and any
    // other failure leaves the lock unheld with no error reported.
    locked = ::flock(fd_, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

DirectoryLock::~DirectoryLock() {
  // Closing the only descriptor releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  // stat follows symlinks, so a link to a directory counts as one.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace velk
