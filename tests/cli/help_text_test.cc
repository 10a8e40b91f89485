/*
 * Pins down, byte for byte, the help text the cli prints: flag lines, the usage block built from a
 * command tree joined with AddCommand, the description above it and the version line. Each case
 * builds Command and FlagSet values on the stack and compares whole strings, so spacing, order and
 * which sections appear are all fixed here.
 */
#include "cli/help_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace velk::cli {
namespace {

// Rows come out as all, count, label, zeta, whatever the order of registration. The widest form, "
// --label string", is 20 characters, so every description starts at column 23; "  -c, --count int"
// is 17 wide and gets 6 blanks. A flag with no short letter gets six blanks in place of "  -c, ".
// A default shows only when it is not empty or false, and string defaults are quoted with inner
// quotes escaped.
TEST(FlagBlock, SortsByLongNameAndAlignsThreeBlanksAfterTheLongestFlagForm) {
  std::string text, plain;
  std::int64_t n = 0;
  bool b = false;
  FlagSet flags;
  flags.String(&text, "zeta", 'z', "", "last");
  flags.Int(&n, "count", 'c', 5, "how many");
  flags.Bool(&b, "all", 0, false, "everything");
  flags.String(&plain, "label", 0, "a \"b\"", "label text");
  EXPECT_EQ(FlagBlock(flags), "      --all            everything\n"
                              "  -c, --count int      how many (default 5)\n"
                              "      --label string   label text (default \"a \\\"b\\\"\")\n"
                              "  -z, --zeta string    last\n");
}

TEST(FlagBlock, TrueBooleanDefaultIsShown) {
  bool b = false;
  FlagSet flags;
  flags.Bool(&b, "on", 'o', true, "switch");
  // A true Bool default is printed, while the false one above is left out; the only form here is
  // 10 wide, so 3 blanks follow it.
  EXPECT_EQ(FlagBlock(flags), "  -o, --on   switch (default true)\n");
}

TEST(UsageText, UseLineSectionsAndNamePadding) {
  Command root, leaf, longname;
  root.use = "tool";
  leaf.use = "leaf <x>";
  leaf.short_desc = "A leaf";
  leaf.example = "tool leaf 1\n  tool leaf 2";
  leaf.run = [](Command&, const std::vector<std::string>&) { return 0; };
  longname.use = "averyverylongname";
  longname.short_desc = "Long";
  longname.run = leaf.run;
  root.AddCommand(&leaf);
  root.AddCommand(&longname);
  std::string s;
  leaf.flags.String(&s, "opt", 'o', "", "an option");

  // The use line puts the parent's use before the leaf's own and adds " [flags]" because the leaf
  // has a flag; the example text is copied as given.
  EXPECT_EQ(UsageText(leaf), "Usage:\n  tool leaf <x> [flags]\n\nExamples:\ntool leaf 1\n  tool leaf 2\n\n"
                             "Flags:\n  -o, --opt string   an option\n");
  leaf.hide_flags_in_use = true;
  EXPECT_TRUE(UsageText(leaf).starts_with("Usage:\n  tool leaf <x>\n\nExamples:")) << UsageText(leaf);
  leaf.hide_flags_in_use = false;
  leaf.use = "leaf [flags] <x>";
  // A use that already holds "[flags]" gets no second one appended.
  EXPECT_TRUE(UsageText(leaf).starts_with("Usage:\n  tool leaf [flags] <x>\n\nExamples:")) << UsageText(leaf);
  // The root has no flags, so nothing follows "[command]". Names pad to the longest, 17 characters
  // here, plus one blank.
  EXPECT_EQ(UsageText(root), "Usage:\n  tool [command]\n\nAvailable Commands:\n"
                             "  averyverylongname Long\n"
                             "  leaf              A leaf\n\n"
                             "Use \"tool [command] --help\" for more information about a command.\n");
}

TEST(UsageText, HiddenAndUnrunnableChildrenAreNotListedButHelpIs) {
  Command root, hidden, empty, help;
  root.use = "tool";
  hidden.use = "secret";
  hidden.hidden = true;
  hidden.run = [](Command&, const std::vector<std::string>&) { return 0; };
  empty.use = "empty";
  help.use = "help";
  help.short_desc = "Help";
  root.AddCommand(&hidden);
  root.AddCommand(&empty);
  // With only a hidden child and a child without run, the root prints the heading and nothing
  // else.
  EXPECT_EQ(UsageText(root), "Usage:\n");  // nothing available
  root.AddCommand(&help);
  help.run = hidden.run;
  // help gets its run only after AddCommand yet is listed, so the listing is decided when
  // UsageText is called. A 4-letter name still gets a column 12 wide.
  EXPECT_EQ(UsageText(root), "Usage:\n  tool [command]\n\nAvailable Commands:\n  help        Help\n\n"
                             "Use \"tool [command] --help\" for more information about a command.\n");
}

TEST(HelpText, LongDescriptionWinsAndTrailingWhiteSpaceIsTrimmed) {
  Command cmd;
  cmd.use = "x";
  cmd.short_desc = "short";
  cmd.long_desc = "long\ntext \n\n";
  cmd.run = [](Command&, const std::vector<std::string>&) { return 0; };
  // The trailing blank and both trailing newlines are cut before the blank line that leads into
  // the usage.
  EXPECT_EQ(HelpText(cmd), "long\ntext\n\nUsage:\n  x\n");
  cmd.long_desc.clear();
  EXPECT_EQ(HelpText(cmd), "short\n\nUsage:\n  x\n");
}

TEST(VersionLine, NameVersionAndValue) {
  Command root;
  root.use = "velk";
  root.version = "1.2.55";
  EXPECT_EQ(VersionLine(root), "velk version 1.2.55\n");
}

}  // namespace
}  // namespace velk::cli
