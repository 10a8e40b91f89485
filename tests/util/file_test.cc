/*
 * Runs the filesystem helpers in a fresh temporary directory per test. A failure's text is the
 * system call word, the path and the system's error message.
 */
#include "util/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/run.h"

namespace velk {
namespace {

TEST(MakeDirs, CreatesMissingParentsAndAcceptsExistingOnes) {
  test::TempDir tmp;
  // The doubled and trailing slashes are accepted and lead to a/b/c, as the next check shows;
  // calling again on an existing tree succeeds.
  const std::string deep = tmp.path() + "/a/b//c/";
  ASSERT_TRUE(MakeDirs(deep));
  EXPECT_TRUE(IsDirectory(tmp.path() + "/a/b/c"));
  EXPECT_TRUE(MakeDirs(deep));
  // The . and .. components resolve, so this creates a/b/d next to c.
  EXPECT_TRUE(MakeDirs(tmp.path() + "/a/./b/../b/d"));
  EXPECT_TRUE(IsDirectory(tmp.path() + "/a/b/d"));
}

TEST(MakeDirs, AFileInThePathFails) {
  test::TempDir tmp;
  std::ofstream(tmp.path() + "/f") << "x";
  auto made = MakeDirs(tmp.path() + "/f/sub");
  ASSERT_FALSE(made);
  // The error names the ancestor that is a plain file, not the requested leaf; asking for the
  // file's own path gives the same text.
  EXPECT_EQ(made.error().text, "mkdir " + tmp.path() + "/f: Not a directory");
  auto on_file = MakeDirs(tmp.path() + "/f");
  ASSERT_FALSE(on_file);
  EXPECT_EQ(on_file.error().text, "mkdir " + tmp.path() + "/f: Not a directory");
}

TEST(CreateEmptyFile, EmptiesAnExistingFileAndRefusesADirectory) {
  test::TempDir tmp;
  const std::string path = tmp.path() + "/m.bin";
  std::ofstream(path) << "old content";
  ASSERT_TRUE(CreateEmptyFile(path));
  EXPECT_EQ(test::ReadFile(path), "");
  auto on_dir = CreateEmptyFile(tmp.path());
  ASSERT_FALSE(on_dir);
  EXPECT_EQ(on_dir.error().text, "open " + tmp.path() + ": Is a directory");
}

TEST(OutputFile, WritesAllAndNamesTheFailedOpen) {
  test::TempDir tmp;
  const std::string path = tmp.path() + "/m.bin";
  {
    // The file is opened inside a block so the object is gone before ReadFile checks what reached
    // disk.
    auto file = OutputFile::Open(path);
    ASSERT_TRUE(file);
    WriteOutcome written = (*file)->Write("hello");
    EXPECT_EQ(written.count, 5u);
    EXPECT_FALSE(written.error);
  }
  EXPECT_EQ(test::ReadFile(path), "hello");

  auto missing_dir = OutputFile::Open(tmp.path() + "/gone/m.bin");
  ASSERT_FALSE(missing_dir);
  EXPECT_EQ(missing_dir.error().text, "open " + tmp.path() + "/gone/m.bin: No such file or directory");
}

}  // namespace
}  // namespace velk
