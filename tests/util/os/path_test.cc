// ctest-labels: threads
#include "util/os/path.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(CleanPath, ResolvesDotsAndSlashesLexically) {
  struct Case {
    std::string in, want;
  };
  // The cases cover: an empty input, which gives "."; leading ".." kept in relative paths but
  // dropped at the root; and names such as "..." or "..a", which are ordinary names and not dot
  // components.
  for (const Case& c : std::vector<Case>{
           {"", "."},
           {".", "."},
           {"/", "/"},
           {"//", "/"},
           {"a/b", "a/b"},
           {"a//b///c", "a/b/c"},
           {"a/b/", "a/b"},
           {"models/", "models"},
           {"/data/m/", "/data/m"},
           {"./a/./b/.", "a/b"},
           {"a/../b", "b"},
           {"a/b/../../c", "c"},
           {"a/..", "."},
           {"../a", "../a"},
           {"../../a/b/..", "../../a"},
           {"a/../../b", "../b"},
           {"/..", "/"},
           {"/../a/../..", "/"},
           {"/home/u/.cache/trellane", "/home/u/.cache/trellane"},
           {"a/.../b", "a/.../b"},
           {"..a/b..", "..a/b.."},
       }) {
    EXPECT_EQ(CleanPath(c.in), c.want) << c.in;
  }
}

TEST(JoinPath, SkipsEmptyElementsAndCleans) {
  // A leading slash on a later element does not restart at the root: the pieces are joined and
  // then cleaned.
  EXPECT_EQ(JoinPath({"/home/u", "/.cache/trellane"}), "/home/u/.cache/trellane");
  EXPECT_EQ(JoinPath({"/home/u/", ".cache/trellane"}), "/home/u/.cache/trellane");
  EXPECT_EQ(JoinPath({".", "demo.bin"}), "demo.bin");
  EXPECT_EQ(JoinPath({"models/", "demo.bin"}), "models/demo.bin");
  EXPECT_EQ(JoinPath({"/var/opt/trellane_models", "demo.bin"}), "/var/opt/trellane_models/demo.bin");
  EXPECT_EQ(JoinPath({"dir", ""}), "dir");
  // Empty elements add nothing, so no empty component or leading slash appears.
  EXPECT_EQ(JoinPath({"", "a", "", "b"}), "a/b");
  EXPECT_EQ(JoinPath({"dir", ".."}), ".");
  // "a/../../b" cleans to "../b", so ".." may climb above the first element.
  EXPECT_EQ(JoinPath({"a", "../../b"}), "../b");
  // When every element is empty, the join cleans to ".".
  EXPECT_EQ(JoinPath({"", ""}), ".");
  EXPECT_EQ(JoinPath({"/", "x"}), "/x");
}

}  // namespace
}  // namespace velk
