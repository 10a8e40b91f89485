// The command tree of velk in-process: the flags of a command reach its
// handler through the tree's own records, the handler writes on the streams
// the tree is run on, and its status is the status of the run. Only refusals
// that need no peer are run here.
#include "cli/root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run_capture.h"

namespace velk::cli {
namespace {

using test::RunTree;

TEST(CommandTree, EachTreeKeepsItsOwnFlagValues) {
  struct Case {
    std::vector<std::string> first, second;
    std::string first_out, second_out;
  };
  const Case cases[] = {
      {{"node", "-k", "k"}, {"node", "-u", "h"}, "host is required\n", "key is required\n"},
      {{"get", "-m", "x"}, {"get", "-b", "b"}, "Error: Backend is empty\n", "Error: Model name is empty\n"},
  };
  for (const Case& c : cases) {
    auto first = NewRootCommand();
    auto second = NewRootCommand();
    const test::Captured one = RunTree(*first, c.first);
    EXPECT_EQ(one.out, c.first_out);
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(one.status, 1);
    // What the first tree parsed is not seen by the second.
    const test::Captured two = RunTree(*second, c.second);
    EXPECT_EQ(two.out, c.second_out);
    EXPECT_EQ(two.err, "");
    EXPECT_EQ(two.status, 1);
  }
}

}  // namespace
}  // namespace velk::cli
