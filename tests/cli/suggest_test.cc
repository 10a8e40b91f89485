/*
 * Checks the byte-wise edit distance and the command suggestions built on it, asking
 * SuggestionsFor and SuggestionBlock about mistyped names in a small tree of commands.
 */
#include "cli/suggest.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velk::cli {
namespace {

TEST(Levenshtein, CountsByteEdits) {
  EXPECT_EQ(Levenshtein("", ""), 0u);
  EXPECT_EQ(Levenshtein("", "abc"), 3u);
  EXPECT_EQ(Levenshtein("lst", "list"), 1u);
  EXPECT_EQ(Levenshtein("lst", "get"), 2u);
  EXPECT_EQ(Levenshtein("hlep", "help"), 2u);
  EXPECT_EQ(Levenshtein("kitten", "sitting"), 3u);
  EXPECT_EQ(Levenshtein("\xc3\xa9", "e"), 2u);  // bytes, not characters
}

TEST(Suggest, DistancePrefixOrderAndHelpNeverSuggested) {
  Command root, get, login, node, list, help, completion, hidden;
  auto run = [](Command&, const std::vector<std::string>&) { return 0; };
  for (auto [c, use] : {std::pair{&get, "get"},
                        {&login, "login"},
                        {&node, "node"},
                        {&list, "list"},
                        {&help, "help"},
                        {&hidden, "lost"}}) {
    c->use = use;
    c->run = run;
    root.AddCommand(c);
  }
  // The flag is set after AddCommand and is still honoured: "lost", one edit from "lst", is never
  // offered.
  hidden.hidden = true;
  completion.use = "completion";
  Command bash;
  bash.use = "bash";
  bash.run = run;
  // completion has no run of its own, only a runnable child, and is still offered for "COMP" and
  // for the empty name.
  completion.AddCommand(&bash);
  root.AddCommand(&completion);
  using V = std::vector<std::string>;
  // get is two edits from "lst" and list only one, yet get comes first, so suggestions keep the
  // order in which commands were added rather than their distance.
  EXPECT_EQ(SuggestionsFor(root, "lst"), (V{"get", "list"}));
  EXPECT_EQ(SuggestionsFor(root, "l"), (V{"login", "list"}));
  EXPECT_EQ(SuggestionsFor(root, "LIST"), (V{"list"}));
  EXPECT_EQ(SuggestionsFor(root, "hlep"), V{});
  EXPECT_EQ(SuggestionsFor(root, "help"), V{});
  EXPECT_EQ(SuggestionsFor(root, "COMP"), (V{"completion"}));
  EXPECT_EQ(SuggestionsFor(root, ""), (V{"get", "login", "node", "list", "completion"}));
  EXPECT_EQ(SuggestionBlock(root, "nod"), "\n\nDid you mean this?\n\tnode\n");
  EXPECT_EQ(SuggestionBlock(root, "zzzzzz"), "");
}

}  // namespace
}  // namespace velk::cli
