// The few file-system steps a download takes, with errors as values whose
// text reads "<operation> <path>: <system's reason>".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"
#include "util/os/signal_cleanup.h"

namespace velk {

// What a write achieved: the bytes written, and why it stopped short.
struct WriteOutcome {
  std::size_t count = 0;
  std::optional<Error> error;
};

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  // Writes all of `bytes` or reports why not.
  virtual WriteOutcome Write(std::string_view bytes) = 0;
};

// A file of this run's own, open for reading and writing, and its one owner.
// It is only ever reached through its descriptor, so whatever is later put in
// place of its name is never written. Unless it was kept, it is removed when
// the object goes, on every path an error or an exception takes, and by an
// ending signal once RemovedOnSignalBy was called; removed only while its
// name still leads to this very file, so that another file put there
// meanwhile stays.
class OutputFile : public ByteWriter {
 public:
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& path() const { return path_; }
  WriteOutcome Write(std::string_view bytes) override;
  // Makes what was written reach the disk.
  Status Sync();
  // Whether the file still has a name; false once it was removed or
  // replaced. True after Close.
  bool HasName() const;
  // Whether `path` names this very file rather than whatever was put there.
  bool IsAt(const std::string& path) const;
  void Close();

  // From now on an ending signal removes the file too, wherever MoveTo takes
  // it. Call it with the ending signals held, right after the file is made.
  void RemovedOnSignalBy(SignalCleanup& cleanup);
  // Renames the file to `to`, refusing when its name no longer leads to it.
  // The rename and what a signal removes change as one; on a failure,
  // nothing has changed.
  Status MoveTo(const std::string& to);
  // The file is in place: neither the object's end nor a signal removes it.
  void Keep() noexcept;

 private:
  friend Result<std::unique_ptr<OutputFile>> CreateUniqueFile(std::string_view prefix, std::string_view suffix);
  OutputFile(int fd, std::string path);
  // Removes the file at its path if that is still this very file.
  void RemoveOwn() noexcept;
  int fd_;
  std::string path_;
  FileIdentity id_;
  bool kept_ = false;
  SignalCleanup* cleanup_ = nullptr;
};

// The error of a failed system call on a path, from errno's value.
Error SystemError(std::string_view operation, std::string_view path, int errnum);

// Creates the directory and every missing parent (0777 less the umask); an
// existing directory is fine.
Status MakeDirs(const std::string& path);

// Creates a file that did not exist before (0666 less the umask), named
// `prefix`, six random letters or digits and `suffix`, and hands it back open.
// A name that is taken is tried again with other letters.
Result<std::unique_ptr<OutputFile>> CreateUniqueFile(std::string_view prefix, std::string_view suffix);

// Makes a directory's entries (a rename into it) reach the disk. A file system
// that cannot sync a directory counts as done.
Status SyncDirectory(const std::string& dir);

// The longest file name the directory takes, in bytes; 255 when it will not
// say.
std::size_t NameMax(const std::string& dir);

// An exclusive advisory lock on a directory, held while the object lives;
// another process that takes it waits until then. Where no lock can be had
// (the directory cannot be opened, the file system has none), nothing is held.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& dir);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_ = -1;
};

bool IsDirectory(const std::string& path);

}  // namespace velk
