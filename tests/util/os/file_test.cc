// ctest-labels: threads
#include "util/os/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <set>

#include "support/run.h"

namespace velk {
namespace {

TEST(MakeDirs, CreatesMissingParentsAndAcceptsExistingOnes) {
  test::TempDir tmp;
  // Doubled and trailing slashes must not create empty components or fail.
  const std::string deep = tmp.path() + "/a/b//c/";
  ASSERT_TRUE(MakeDirs(deep));
  EXPECT_TRUE(IsDirectory(tmp.path() + "/a/b/c"));
  // Creating a tree that already exists again succeeds.
  EXPECT_TRUE(MakeDirs(deep));
  EXPECT_TRUE(MakeDirs(tmp.path() + "/a/./b/../b/d"));
  EXPECT_TRUE(IsDirectory(tmp.path() + "/a/b/d"));
}

TEST(MakeDirs, AFileInThePathFails) {
  test::TempDir tmp;
  std::ofstream(tmp.path() + "/f") << "x";
  auto made = MakeDirs(tmp.path() + "/f/sub");
  ASSERT_FALSE(made);
  // The error names the first component that is not a directory, as "mkdir <path>: <system
  // message>", whether that component is the target itself or one of its parents.
  EXPECT_EQ(made.error().text, "mkdir " + tmp.path() + "/f: Not a directory");
  auto on_file = MakeDirs(tmp.path() + "/f");
  ASSERT_FALSE(on_file);
  EXPECT_EQ(on_file.error().text, "mkdir " + tmp.path() + "/f: Not a directory");
}

TEST(CreateUniqueFile, EachCallANewEmptyFileOfItsOwn) {
  test::TempDir tmp;
  const std::string prefix = tmp.path() + "/.m.bin.";
  // Setting a known umask makes the expected mode fixed; the old value is restored after the loop.
  const mode_t umask_was = umask(022);
  std::set<std::string> made;
  for (int i = 0; i < 20; ++i) {
    auto file = CreateUniqueFile(prefix, ".part");
    ASSERT_TRUE(file) << file.error().text;
    const std::string& path = (*file)->path();
    // The name is the prefix, then six random letters or digits, then the five characters of
    // ".part".
    ASSERT_EQ(path.size(), prefix.size() + 6 + 5) << path;
    EXPECT_TRUE(path.starts_with(prefix) && path.ends_with(".part")) << path;
    EXPECT_TRUE(std::all_of(path.begin() + prefix.size(), path.end() - 5, [](char c) { return std::isalnum(c); }))
        << path;
    EXPECT_EQ(test::ReadFile(path), "");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The expected 0644 is 0666 with the 022 umask removed.
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "0666 less the umask";
    EXPECT_TRUE((*file)->IsAt(path));
    made.insert(path);
  }
  umask(umask_was);
  EXPECT_EQ(made.size(), 20u);

  auto in_missing = CreateUniqueFile(tmp.path() + "/gone/.m.bin.", ".part");
  ASSERT_FALSE(in_missing);
  // A regex is needed because the six random characters differ on each run.
  const std::regex text("open .*/gone/\\.m\\.bin\\.[A-Za-z0-9]{6}\\.part: No such file or directory");
  EXPECT_TRUE(std::regex_match(in_missing.error().text, text)) << in_missing.error().text;
}

// The file is reached through the descriptor of its exclusive create: a
// symlink put in place of its name afterwards leads nowhere, and the file
// outside that it points to stays as it was.
TEST(CreateUniqueFile, WritesGoToTheCreatedFileWhateverReplacesItsName) {
  test::TempDir tmp, elsewhere;
  const std::string outside = elsewhere.path() + "/precious";
  std::ofstream(outside) << "precious";
  auto created = CreateUniqueFile(tmp.path() + "/.m.bin.", ".part");
  ASSERT_TRUE(created) << created.error().text;
  OutputFile& file = **created;
  EXPECT_TRUE(file.HasName());

  const std::string planted = tmp.path() + "/planted";
  ASSERT_EQ(symlink(outside.c_str(), planted.c_str()), 0);
  // Renaming the symlink over the created name makes that name lead to the outside file.
  ASSERT_EQ(rename(planted.c_str(), file.path().c_str()), 0);

  WriteOutcome written = file.Write("body");
  // The write goes through the descriptor to the now nameless created file, so all four bytes
  // count.
  EXPECT_EQ(written.count, 4u);
  EXPECT_FALSE(written.error);
  EXPECT_TRUE(file.Sync());
  EXPECT_FALSE(file.HasName()) << "the created file has lost its name";
  EXPECT_FALSE(file.IsAt(file.path())) << "the symlink is not the created file";
  file.Close();
  EXPECT_EQ(test::ReadFile(outside), "precious");
}

TEST(DirectoryLock, HeldWhileItLives) {
  test::TempDir tmp;
  // flock locks belong to an open file description, so this separate open of the same directory
  // competes for the lock.
  const int other = open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  {
    DirectoryLock lock(tmp.path());
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "another holder gets in";
    // With LOCK_NB, a held lock makes flock fail with EWOULDBLOCK instead of waiting.
    EXPECT_EQ(errno, EWOULDBLOCK);
  }
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "the lock was not given back";
  close(other);
  // A directory that cannot be opened holds nothing and fails nothing.
  DirectoryLock none(tmp.path() + "/gone");
}

TEST(OutputFile, WritesAllAndSyncs) {
  test::TempDir tmp;
  std::string path;
  {
    auto file = CreateUniqueFile(tmp.path() + "/.m.bin.", ".part");
    ASSERT_TRUE(file);
    path = (*file)->path();
    WriteOutcome written = (*file)->Write("hello");
    EXPECT_EQ(written.count, 5u);
    EXPECT_FALSE(written.error);
    EXPECT_TRUE((*file)->Sync());
    (*file)->Keep();
  }
  EXPECT_EQ(test::ReadFile(path), "hello");
  EXPECT_TRUE(SyncDirectory(tmp.path()));
  auto gone = SyncDirectory(tmp.path() + "/gone");
  ASSERT_FALSE(gone);
  // Syncing a missing directory reports the failed open in the same "op path: message" form.
  EXPECT_EQ(gone.error().text, "open " + tmp.path() + "/gone: No such file or directory");
}

// The file's one owner removes it on its end, wherever MoveTo took it, unless
// it was kept.
TEST(OutputFile, RemovesTheFileItMadeUnlessKept) {
  test::TempDir tmp;
  const std::string prefix = tmp.path() + "/.m.bin.";
  std::string made;
  {
    auto file = CreateUniqueFile(prefix, ".part");
    ASSERT_TRUE(file);
    made = (*file)->path();
    // No Keep, so the file is removed at the end of this scope even though it holds data.
    EXPECT_FALSE((*file)->Write("body").error);
  }
  EXPECT_FALSE(test::FileExists(made));
  {
    auto file = CreateUniqueFile(prefix, ".part");
    ASSERT_TRUE(file);
    made = (*file)->path();
    // After MoveTo the owner tracks the new name, and it removes the file there at scope end.
    ASSERT_TRUE((*file)->MoveTo(tmp.path() + "/m.bin"));
    EXPECT_EQ((*file)->path(), tmp.path() + "/m.bin");
    EXPECT_TRUE((*file)->IsAt(tmp.path() + "/m.bin"));
  }
  EXPECT_EQ(test::Listing(tmp.path()), std::vector<std::string>{});
  {
    auto file = CreateUniqueFile(prefix, ".part");
    ASSERT_TRUE(file);
    ASSERT_TRUE((*file)->MoveTo(tmp.path() + "/m.bin"));
    (*file)->Keep();
  }
  // Only a kept file survives: the listing shows just the moved name.
  EXPECT_EQ(test::Listing(tmp.path()), std::vector<std::string>{"m.bin"});
}

// Another file put at the name meanwhile, or a symlink to the file itself
// after it was moved away, is not the owner's: it is neither moved into
// place nor removed.
TEST(OutputFile, AnotherFileAtItsNameIsNeitherPlacedNorRemoved) {
  for (const bool symlinked : {false, true}) {
    test::TempDir tmp;
    std::string part;
    {
      auto file = CreateUniqueFile(tmp.path() + "/.m.bin.", ".part");
      ASSERT_TRUE(file);
      part = (*file)->path();
      EXPECT_FALSE((*file)->Write("ours").error);
      const std::string moved = tmp.path() + "/moved", other = tmp.path() + "/other";
      // The owner's file is moved away behind its back, and then a different file, or a symlink
      // back to it, takes its name.
      ASSERT_EQ(rename(part.c_str(), moved.c_str()), 0);
      if (symlinked) {
        ASSERT_EQ(symlink(moved.c_str(), part.c_str()), 0);
      } else {
        std::ofstream(other) << "theirs";
        ASSERT_EQ(rename(other.c_str(), part.c_str()), 0);
      }
      auto placed = (*file)->MoveTo(tmp.path() + "/m.bin");
      ASSERT_FALSE(placed) << symlinked;
      // MoveTo refuses because the name no longer leads to the owner's file, and the owner's path
      // stays the old name.
      EXPECT_EQ(placed.error().text, "rename " + part + ": replaced by another file");
      EXPECT_EQ((*file)->path(), part);
    }
    EXPECT_FALSE(test::FileExists(tmp.path() + "/m.bin")) << symlinked;
    // Through the symlink the owner's own text is read; either way the thing at the name is
    // neither removed nor moved.
    EXPECT_EQ(test::ReadFile(part), symlinked ? "ours" : "theirs") << symlinked;
    EXPECT_EQ(test::ReadFile(tmp.path() + "/moved"), "ours") << symlinked;
  }
}

TEST(NameMax, TheDirectorysLimitOrTheUsualOne) {
  test::TempDir tmp;
  EXPECT_EQ(NameMax(tmp.path()), static_cast<std::size_t>(pathconf(tmp.path().c_str(), _PC_NAME_MAX)));
  // A directory that does not exist falls back to 255.
  EXPECT_EQ(NameMax(tmp.path() + "/gone"), 255u);
}

}  // namespace
}  // namespace velk
