// The command tree of velk in-process: the flags of a command reach its
// handler through the tree's own records, and the handler's status is the
// status of the run. Only refusals that need no peer are run here.
#include "cli/root.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace velk::cli {
namespace {

// What the handlers write on standard output while `body` runs.
std::string StandardOutputOf(const std::function<void()>& body) {
  std::fflush(stdout);
  std::FILE* capture = std::tmpfile();
  int saved = dup(STDOUT_FILENO);
  dup2(fileno(capture), STDOUT_FILENO);
  body();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text;
  std::rewind(capture);
  for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
  std::fclose(capture);
  return text;
}

TEST(CommandTreeTest, EachTreeKeepsItsOwnFlagValues) {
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
    int status = -1;
    EXPECT_EQ(StandardOutputOf([&] { status = Execute(*first, c.first); }), c.first_out);
    EXPECT_EQ(status, 1);
    // What the first tree parsed is not seen by the second.
    EXPECT_EQ(StandardOutputOf([&] { status = Execute(*second, c.second); }), c.second_out);
    EXPECT_EQ(status, 1);
  }
}

}  // namespace
}  // namespace velk::cli
