/*
 * Checks command lookup and whole runs over a small two-command tree that is built fresh for each
 * case, so handler counts and flag values never carry over from one case to the next. Find is
 * tested alone to show which words name a subcommand and which stay as arguments. RunTree drives a
 * full run and reports ok, status, the error text and the captured out and err. The Run tests
 * assert that help, version and each parse or lookup failure answer without calling a handler.
 * They also check that help and completion are attached once, after the tree's own commands.
 */
#include "cli/execute.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/lookup.h"
#include "cli/run_capture.h"

namespace velk::cli {
namespace {

using test::RunTree;

// A small tree: app with `fetch` (text flag, boolean flag) and `show`
// (no flags), attached in that order; handlers record their calls and give
// the status they are told to.
struct Tree {
  // AddCommand is given the addresses of fetch and show, so keeping all three commands in one
  // struct ties their lifetimes to the tree they form.
  Command root, fetch, show;
  std::string name;
  bool force = false;
  std::vector<std::string> fetch_args, show_args;
  int fetch_calls = 0, show_calls = 0;
  // Read each time the fetch handler runs, so a test can set it after construction and before
  // RunTree.
  int fetch_status = 0;

  Tree() {
    root.use = "app";
    root.short_desc = "An app.";
    root.version = "0.1";
    fetch.use = "fetch -n <name>";
    fetch.short_desc = "Fetch things";
    // The expected fetch usage below reads "app fetch -n <name>" with nothing appended, and that
    // is the line the tests pair with this setting.
    fetch.hide_flags_in_use = true;
    // The handler captures this, so a Tree must stay where it was built; a copy's handlers would
    // still update the original's fields.
    fetch.run = [this](Command&, const std::vector<std::string>& args) {
      ++fetch_calls;
      fetch_args = args;
      return fetch_status;
    };
    show.use = "show [what]";
    show.short_desc = "Show things";
    show.run = [this](Command&, const std::vector<std::string>& args) {
      ++show_calls;
      show_args = args;
      return 0;
    };
    // Commands() reports these in attachment order, fetch then show, ahead of the help and
    // completion commands that a run adds later.
    root.AddCommand(&fetch);
    root.AddCommand(&show);
    // The text flag takes the following word as its value and the boolean does not, which is why
    // `fetch -n sub` and `fetch -f sub` are looked up differently.
    fetch.flags.String(&name, "name", 'n', "", "the name");
    fetch.flags.Bool(&force, "force", 'f', false, "force it");
  }
};

TEST(Find, FollowsCommandNamesPastFlagsAndTheirValues) {
  struct Case {
    std::vector<std::string> args;
    std::string want_command;  // path; empty: the unknown-command error
    std::vector<std::string> want_args;
  };
  // Traced from the rows: a dash word is kept as an argument and may take the next word as its
  // value, so `-n fetch` leaves nothing to look up, while `--name x show` still reaches show. `--`
  // ends the search, and a lone `-` is an ordinary argument. Names must match exactly, so `Show`,
  // the prefix `sho` and the empty word each give the unknown-command error.
  const Case cases[] = {
      {{}, "app", {}},
      {{"fetch"}, "app fetch", {}},
      {{"fetch", "x", "y"}, "app fetch", {"x", "y"}},
      {{"-n", "fetch"}, "app", {"-n", "fetch"}},               // -n may take the next word
      {{"-h", "fetch"}, "app", {"-h", "fetch"}},               // root flags unknown during lookup
      {{"--name", "x", "show"}, "app show", {"--name", "x"}},  // value passed over
      {{"--name=x", "show"}, "app show", {"--name=x"}},
      {{"-nx", "show"}, "app show", {"-nx"}},
      {{"--", "show"}, "app", {"--", "show"}},
      {{"-", "show"}, "app show", {"-"}},
      {{"show", "fetch"}, "app show", {"fetch"}},
      {{"Show"}, "", {}},
      {{"sho"}, "", {}},
      {{""}, "", {}},
  };
  for (const auto& c : cases) {
    Tree t;
    auto got = Find(t.root, c.args);
    std::string label = ::testing::PrintToString(c.args);
    if (c.want_command.empty()) {
      EXPECT_FALSE(got.has_value()) << label;
      continue;
    }
    // The error text is streamed only when the assertion fails, which is exactly when got holds no
    // value.
    ASSERT_TRUE(got.has_value()) << label << ": " << got.error().text;
    // CommandPath joins the names from the root down with spaces, for example "app fetch".
    EXPECT_EQ(got->command->CommandPath(), c.want_command) << label;
    EXPECT_EQ(got->args, c.want_args) << label;
  }
}

TEST(Find, BooleanFlagOfTheCommandDoesNotTakeTheNextWord) {
  Tree t;
  Command sub;
  sub.use = "sub";
  sub.run = [](Command&, const std::vector<std::string>&) { return 0; };
  t.fetch.AddCommand(&sub);
  // fetch knows -f as a boolean, so it takes no value and `sub` is still read as a command name.
  auto got = Find(t.root, {"fetch", "-f", "sub"});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->command, &sub);
  // -n does take a value, so `sub` is consumed as that value and the lookup stops at fetch.
  got = Find(t.root, {"fetch", "-n", "sub"});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->command, &t.fetch);  // below the root an unknown word is positional
  EXPECT_EQ(got->args, (std::vector<std::string>{"-n", "sub"}));
}

TEST(Run, CallsTheHandlerWithPositionalArgumentsAfterParsingFlags) {
  Tree t;
  // Flags may sit before or after positionals; after `--`, `-f` is a positional word, so force is
  // true only because of --force.
  auto c = RunTree(t.root, {"fetch", "a", "-n", "x", "--force", "b", "--", "-f"});
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(t.fetch_calls, 1);
  EXPECT_EQ(t.name, "x");
  EXPECT_TRUE(t.force);
  EXPECT_EQ(t.fetch_args, (std::vector<std::string>{"a", "b", "-f"}));
  EXPECT_EQ(t.show_calls, 0);
}

TEST(Run, TheHandlersStatusIsTheRunsStatus) {
  // ok stays true for 1 and 7 as well, so a nonzero handler status is passed through rather than
  // treated as a failed run.
  for (int want : {0, 1, 7}) {
    Tree t;
    t.fetch_status = want;
    auto c = RunTree(t.root, {"fetch"});
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.status, want);
  }
  Tree t;
  t.fetch_status = 7;
  EXPECT_EQ(RunTree(t.root, {"fetch", "-h"}).status, 0);  // the parser answered; the handler did not run
  EXPECT_EQ(t.fetch_calls, 0);
}

TEST(Run, FlagsOfOtherCommandsKeepTheirDefaults) {
  Tree t;
  // --name is declared only on fetch, so show rejects it, and name keeps the empty default that
  // its registration wrote.
  auto c = RunTree(t.root, {"show", "--name", "x"});
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.error, "unknown flag: --name");
  EXPECT_EQ(t.name, "");
  EXPECT_EQ(t.show_calls, 0);
}

// Commands are listed alphabetically in one padded column, including the added completion and help
// entries, unlike the attachment order that Commands() returns.
const char kRootHelp[] = "An app.\n"
                         "\n"
                         "Usage:\n"
                         "  app [command]\n"
                         "\n"
                         "Available Commands:\n"
                         "  completion  Generate the autocompletion script for the specified shell\n"
                         "  fetch       Fetch things\n"
                         "  help        Help about any command\n"
                         "  show        Show things\n"
                         "\n"
                         "Flags:\n"
                         "  -h, --help      help for app\n"
                         "  -v, --version   version for app\n"
                         "\n"
                         "Use \"app [command] --help\" for more information about a command.\n";

// Flags are sorted by long name, and a text flag shows its value type after the name; a help flag
// for fetch appears although the tree never declares one.
const char kFetchUsage[] = "Usage:\n"
                           "  app fetch -n <name>\n"
                           "\n"
                           "Flags:\n"
                           "  -f, --force         force it\n"
                           "  -h, --help          help for fetch\n"
                           "  -n, --name string   the name\n";

struct RunCase {
  std::vector<std::string> args;
  bool ok;
  std::string out;
  std::string err;
};

TEST(Run, HelpVersionAndBadInputNeverReachAHandler) {
  // A command's help is its short description, a blank line, and then the same usage block that
  // follows its flag errors.
  const std::string fetch_help = std::string("Fetch things\n\n") + kFetchUsage;
  // `--version=false` turns version off and falls back to root help. Extra words after a help
  // topic are ignored. Flag errors go to err with the command's usage, while unknown commands
  // point to `app --help` instead. `help nope` still counts as ok though it writes to err and
  // leaves out the Flags section.
  const RunCase cases[] = {
      {{}, true, kRootHelp, ""},
      {{"-h"}, true, kRootHelp, ""},
      {{"--help"}, true, kRootHelp, ""},
      {{"help"}, true, kRootHelp, ""},
      {{"-h", "fetch"}, true, kRootHelp, ""},
      {{"-h", "-v"}, true, kRootHelp, ""},  // help wins over version
      {{"--", "fetch"}, true, kRootHelp, ""},
      {{"-v"}, true, "app version 0.1\n", ""},
      {{"--version=true"}, true, "app version 0.1\n", ""},
      {{"--version=false"}, true, kRootHelp, ""},
      {{"fetch", "-h"}, true, fetch_help, ""},
      {{"fetch", "-fh"}, true, fetch_help, ""},
      {{"help", "fetch"}, true, fetch_help, ""},
      {{"help", "fetch", "extra"}, true, fetch_help, ""},
      {{"fetch", "-v"}, false, "", "Error: unknown shorthand flag: 'v' in -v\n" + std::string(kFetchUsage) + "\n"},
      {{"fetch", "--version"}, false, "", "Error: unknown flag: --version\n" + std::string(kFetchUsage) + "\n"},
      {{"fetch", "-n"}, false, "", "Error: flag needs an argument: 'n' in -n\n" + std::string(kFetchUsage) + "\n"},
      {{"fetch", "--name"}, false, "", "Error: flag needs an argument: --name\n" + std::string(kFetchUsage) + "\n"},
      {{"fetch", "--=x"}, false, "", "Error: bad flag syntax: --=x\n" + std::string(kFetchUsage) + "\n"},
      {{"nope"}, false, "", "Error: unknown command \"nope\" for \"app\"\nRun 'app --help' for usage.\n"},
      {{"shw"},
       false,
       "",
       "Error: unknown command \"shw\" for \"app\"\n\nDid you mean this?\n\tshow\n\nRun 'app --help' for usage.\n"},
      {{"-x"},
       false,
       "",
       "Error: unknown shorthand flag: 'x' in -x\nUsage:\n  app [command]\n\nAvailable Commands:\n"
       "  completion  Generate the autocompletion script for the specified shell\n"
       "  fetch       Fetch things\n  help        Help about any command\n  show        Show things\n\n"
       "Flags:\n  -h, --help      help for app\n  -v, --version   version for app\n\n"
       "Use \"app [command] --help\" for more information about a command.\n\n"},
      {{"help", "nope"},
       true,
       "",
       "Unknown help topic [`nope`]\nUsage:\n  app [command]\n\nAvailable Commands:\n"
       "  completion  Generate the autocompletion script for the specified shell\n"
       "  fetch       Fetch things\n  help        Help about any command\n  show        Show things\n\n"
       "Use \"app [command] --help\" for more information about a command.\n"},
  };
  for (const auto& c : cases) {
    Tree t;
    auto got = RunTree(t.root, c.args);
    std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(got.ok, c.ok) << label;
    EXPECT_EQ(got.out, c.out) << label;
    EXPECT_EQ(got.err, c.err) << label;
    // Whichever path answered, neither handler may have been called.
    EXPECT_EQ(t.fetch_calls + t.show_calls, 0) << label;
  }
}

TEST(Run, HelpTopicListQuotesEveryWord) {
  Tree t;
  // Each unknown topic word is wrapped in backquotes; a word that itself holds a backquote is
  // wrapped in double quotes instead.
  auto c = RunTree(t.root, {"help", "no", "pe", "a`b"});
  EXPECT_TRUE(c.ok);
  EXPECT_TRUE(c.err.starts_with("Unknown help topic [`no` `pe` \"a`b\"]\nUsage:\n")) << c.err;
}

TEST(Run, ReturnedErrorIsTheTextOfTheErrorLine) {
  Tree t;
  auto c = RunTree(t.root, {"fetch", "-x"});
  // error is the message after "Error: " without its final newline.
  EXPECT_EQ(c.error, "unknown shorthand flag: 'x' in -x");
  Tree u;
  c = RunTree(u.root, {"shw"});
  // For a suggestion the text carries the whole "Did you mean this?" block, but not the closing
  // "Run 'app --help'" line.
  EXPECT_EQ(c.error, "unknown command \"shw\" for \"app\"\n\nDid you mean this?\n\tshow\n");
}

TEST(Run, HelpAndCompletionAreAttachedOnceAndHelpFirst) {
  Tree t;
  // Two runs on the same tree; the second must not attach help or completion a second time.
  RunTree(t.root, {});
  RunTree(t.root, {"-h"});
  std::vector<std::string> names;
  for (const Command* c : t.root.Commands()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"fetch", "show", "help", "completion"}));
}

TEST(Run, ExistingCompletionCommandIsKept) {
  Tree t;
  Command mine;
  mine.use = "completion";
  int calls = 0;
  mine.run = [&](Command&, const std::vector<std::string>&) {
    ++calls;
    return 0;
  };
  // Attached before any run, so the run adds no completion of its own and the user's handler is
  // the one called.
  t.root.AddCommand(&mine);
  RunTree(t.root, {"completion"});
  EXPECT_EQ(calls, 1);
}

TEST(Run, NonRunnableCommandWithoutSubCommandsPrintsOnlyItsDescription) {
  Command root;
  root.use = "bare";
  // The trailing spaces and newline are trimmed before printing, as the expected "Bare.\n\n"
  // shows.
  root.short_desc = "Bare.  \n";
  auto c = RunTree(root, {});
  // The parser's own commands make the root a parent, so the usage follows.
  EXPECT_TRUE(c.out.starts_with("Bare.\n\nUsage:\n  bare [command]\n")) << c.out;
}

}  // namespace
}  // namespace velk::cli
