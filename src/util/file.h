// The few file-system steps a download takes, with errors as values whose
// text reads "<operation> <path>: <system's reason>".
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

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

// An open file, closed when the object goes (a failing close is ignored).
class OutputFile : public ByteWriter {
 public:
  // Created (0666 less the umask) or emptied, for reading and writing; when
  // that fails, opened read-only, so the failure shows at the first write.
  // The error is that of the read-only attempt.
  static Result<std::unique_ptr<OutputFile>> Open(const std::string& path);

  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  WriteOutcome Write(std::string_view bytes) override;
  void Close();

 private:
  OutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

// The error of a failed system call on a path, from errno's value.
Error SystemError(std::string_view operation, std::string_view path, int errnum);

// Creates the directory and every missing parent (0777 less the umask); an
// existing directory is fine.
Status MakeDirs(const std::string& path);

// Creates a file that did not exist before (0666 less the umask), named
// `prefix`, six random letters or digits and `suffix`, and closes it again;
// returns its path. A name that is taken is tried again with other letters.
Result<std::string> CreateUniqueFile(std::string_view prefix, std::string_view suffix);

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
