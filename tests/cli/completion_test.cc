/*
 * Tests shell completion on a small command tree. Complete turns typed words into candidates and a
 * directive. CompletionOutput and DirectiveNames format the reply. The hidden __complete and
 * __completeNoDesc commands run that reply through the tree. Fill puts names into the script
 * templates.
 */
#include "cli/completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run_capture.h"

namespace velk::cli {
namespace {

// A small command tree: root velk with get and list, where get has a string flag (-m/--model) and
// a bool flag (-q/--quiet).
struct Tree {
  Command root, get, list;
  std::string model;
  bool quiet = false;
  Tree() {
    root.use = "velk";
    root.version = "1";
    auto run = [](Command&, const std::vector<std::string>&) { return 0; };
    get.use = "get";
    get.short_desc = "Get it";
    get.run = run;
    list.use = "list";
    list.short_desc = "List them";
    list.run = run;
    root.AddCommand(&get);
    root.AddCommand(&list);
    get.flags.String(&model, "model", 'm', "", "the model");
    get.flags.Bool(&quiet, "quiet", 'q', false, "say less");
  }
};

std::vector<std::string> Names(const Completion& c) {
  std::vector<std::string> out;
  for (const auto& cand : c.candidates) out.push_back(cand.name);
  return out;
}

// NoFileComp is expected wherever velk offers its own words. Default is expected where a flag
// value or positional argument is due, so the shell may offer file names. Error is expected for an
// unknown command.
TEST(Complete, CandidatesAndDirectives) {
  using V = std::vector<std::string>;
  struct Case {
    std::vector<std::string> words;
    V want;
    int directive;
  };
  // Flags are listed alphabetically by long name, each followed by its short form. "--help",
  // "completion" and "help" come from what the parser adds to the tree.
  const Case cases[] = {
      {{""}, {"completion", "get", "help", "list"}, kDirectiveNoFileComp},
      {{"g"}, {"get"}, kDirectiveNoFileComp},
      {{"x"}, {}, kDirectiveNoFileComp},
      {{"get", "--mo"}, {"--model"}, kDirectiveNoFileComp},
      {{"get", "-"}, {"--help", "-h", "--model", "-m", "--quiet", "-q"}, kDirectiveNoFileComp},
      {{"get", "--"}, {"--help", "--model", "--quiet"}, kDirectiveNoFileComp},
      {{"get", "--model="}, {}, kDirectiveDefault},
      {{"get", "-m", ""}, {}, kDirectiveDefault},
      {{"get", "--model", ""}, {}, kDirectiveDefault},
      {{"get", "-qm", ""}, {}, kDirectiveDefault},
      {{"get", "-mNAME", "-"}, {"--help", "-h", "--model", "-m", "--quiet", "-q"}, kDirectiveNoFileComp},
      {{"get", "-q", ""}, {}, kDirectiveDefault},
      {{"get", "--", "-"}, {}, kDirectiveDefault},
      {{"get", "pos", ""}, {}, kDirectiveDefault},
      {{"-"}, {"--help", "-h", "--version", "-v"}, kDirectiveNoFileComp},
      {{"completion", ""}, {"bash", "fish", "powershell", "zsh"}, kDirectiveNoFileComp},
      {{"completion", "z"}, {"zsh"}, kDirectiveNoFileComp},
      {{"completion", "bash", "--no"}, {"--no-descriptions"}, kDirectiveNoFileComp},
      {{"nope", ""}, {}, kDirectiveError},
  };
  // Each case builds a fresh tree, because running it changes the root by adding the parser's
  // commands.
  for (const auto& c : cases) {
    Tree t;
    test::RunTree(t.root, {"-h"});  // attaches the parser's commands
    Completion got = Complete(t.root, c.words);
    std::string label = ::testing::PrintToString(c.words);
    EXPECT_EQ(Names(got), c.want) << label;
    EXPECT_EQ(got.directive, c.directive) << label;
  }
}

// Each candidate is printed as name, tab and description, or as the name alone when there is no
// description or descriptions are off. The directive comes last as ":<number>". Several directive
// names are joined with ", ".
TEST(Complete, OutputFormsAndDirectiveNames) {
  Completion c{{{"get", "Get it"}, {"list", ""}}, kDirectiveNoFileComp};
  EXPECT_EQ(CompletionOutput(c, true), "get\tGet it\nlist\n:2\n");
  EXPECT_EQ(CompletionOutput(c, false), "get\nlist\n:2\n");
  EXPECT_EQ(CompletionOutput({}, true), ":0\n");
  EXPECT_EQ(DirectiveNames(kDirectiveDefault), "Default");
  EXPECT_EQ(DirectiveNames(kDirectiveError), "Error");
  EXPECT_EQ(DirectiveNames(kDirectiveNoFileComp), "NoFileComp");
  EXPECT_EQ(DirectiveNames(kDirectiveError | kDirectiveNoFileComp), "Error, NoFileComp");
}

// The __complete request writes its reply to out and a note on the directive to err. With no words
// at all it fails and prints the error followed by the usage.
TEST(Complete, RequestThroughTheTreeWritesCandidatesAndClosingLine) {
  Tree t;
  auto c = test::RunTree(t.root, {"__complete", "get", "--m"});
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.out, "--model\tthe model\n:2\n");
  EXPECT_EQ(c.err, "Completion ended with directive: NoFileComp\n");
  Tree u;
  c = test::RunTree(u.root, {"__completeNoDesc", "l"});
  EXPECT_EQ(c.out, "list\n:2\n");
  Tree w;
  c = test::RunTree(w.root, {"__complete"});
  EXPECT_FALSE(c.ok);
  EXPECT_TRUE(c.err.starts_with("Error: " + c.error + "\nUsage:\n")) << c.err;
}

// A prefix of the hidden request name is not matched. The request is not a listed command until it
// is named, and it stays out of the help.
TEST(Complete, RequestIsNotAttachedUnlessNamed) {
  Tree t;
  auto c = test::RunTree(t.root, {"__complet"});
  EXPECT_EQ(c.error, "unknown command \"__complet\" for \"velk\"");
  for (const Command* cmd : t.root.Commands()) EXPECT_NE(cmd->Name(), "__complete");
  c = test::RunTree(t.root, {"-h"});
  EXPECT_EQ(c.out.find("__complete"), std::string::npos);
}

// Fill replaces every occurrence of the key and leaves any other placeholder alone. An empty value
// removes the key.
TEST(Fill, ReplacesEveryPlaceOfTheKey) {
  struct Case {
    std::string_view text, key, value, want;
  };
  for (const Case& c : {
           Case{"load %s with %s", "%s", "velk", "load velk with velk"},
           Case{"%s%s", "%s", "", ""},
           Case{"_@NAME@() { @NAME@ @REQUEST@; }", "@NAME@", "v", "_v() { v @REQUEST@; }"},
           Case{"no key here", "@NAME@", "v", "no key here"},
           Case{"", "%s", "velk", ""},
       }) {
    EXPECT_EQ(Fill(std::string(c.text), c.key, c.value), c.want) << c.text;
  }
}

}  // namespace
}  // namespace velk::cli
