// The command tree of the built binary: help, usage, version and error texts,
// byte for byte, with their streams and exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run.h"

namespace velk {
namespace {

using test::RunVelk;

// The command list is alphabetical; this block is shared by the root help on standard output and
// by the unknown-help-topic report on standard error.
const std::string kRootUsage = "Usage:\n"
                               "  velk [command]\n"
                               "\n"
                               "Available Commands:\n"
                               "  completion  Generate the autocompletion script for the specified shell\n"
                               "  get         Download models from the Trellane\n"
                               "  help        Help about any command\n"
                               "  list        List available models in Trellane\n"
                               "  login       Login to Trellane using your account\n"
                               "  node        Norvex model management node operation\n";

// Follows the usage block in both the root help and the unknown-help-topic report, so it is kept
// apart from kRootUsage.
const std::string kRootClosing = "Use \"velk [command] --help\" for more information about a command.\n";

// Description, blank line, usage, blank line, flags, blank line, closing line; the expected output
// for no arguments, -h, --help, help, "-" and "--".
const std::string kRootHelp = "Manage Norvex models through command line.\n\n" + kRootUsage +
                              "\n"
                              "Flags:\n"
                              "  -h, --help      help for velk\n"
                              "  -v, --version   version for velk\n"
                              "\n" +
                              kRootClosing;

// Kept apart from the description because a get flag error prints this block alone on standard
// error, while -h and help get print it after the description.
const std::string kGetUsage =
    "Usage:\n"
    "  velk get -m <model> -p <precision> -c <chipset> -b <backend> [-d <local-dir>]\n"
    "\n"
    "Examples:\n"
    "velk get -m yolov6l -p fp16 -c qcs8550 -b qnn2.23\n"
    "velk get -m YOLOv6l -p FP16 -c \"Qualcomm QCS8550\" -b QNN2.23\n"
    "\n"
    "Flags:\n"
    "  -b, --backend string     (required) the backend type. Use 'velk list' to check available backend "
    "(case-insensitive)\n"
    "  -c, --chipset string     (required) the target chipset. Use 'velk list' to check available chipset "
    "(case-insensitive)\n"
    "  -h, --help               help for get\n"
    "  -d, --local-dir string   (optional) custom directory to save downloaded files. Default: "
    "/var/opt/trellane_models\n"
    "  -m, --model string       (required) the model name. Use 'velk list' to check available models "
    "(case-insensitive), supporting shorthand (e.g., qcs8550) or full names (e.g., Qualcomm QCS8550)\n"
    "  -p, --precision string   (required) model precision. Use 'velk list' to check available precision "
    "(case-insensitive)\n";

const std::string kGetHelp =
    "Download models from Trellane. Available models can be listed using the 'velk list' command.\n\n" + kGetUsage;

// Login has no separate usage constant because no case here expects login's usage on its own.
const std::string kLoginHelp =
    "Login to Trellane using your account credentials. Supports interactive input or command-line flags for "
    "username and password.\n"
    "\n"
    "Usage:\n"
    "  velk login [flags]\n"
    "\n"
    "Examples:\n"
    "velk login\n"
    "velk login -u user123 -p word579\n"
    "\n"
    "Flags:\n"
    "  -h, --help              help for login\n"
    "  -p, --password string   password for Trellane authentication\n"
    "  -u, --user string       username for Trellane authentication\n";

// Split out like kGetUsage: list flag errors print only this part.
const std::string kListUsage = "Usage:\n"
                               "  velk list [model-name]\n"
                               "\n"
                               "Examples:\n"
                               "velk list\n"
                               "velk list yolo\n"
                               "\n"
                               "Flags:\n"
                               "  -h, --help   help for list\n";

const std::string kListHelp =
    "List available models in Trellane. Supports filtering by model name (fuzzy and case-insensitive match).\n\n" +
    kListUsage;

// The parse errors for the int flag -t and the boolean flag -e are followed by this block; -t's
// default of 1 appears in the text.
const std::string kNodeUsage = "Usage:\n"
                               "  velk node [flags]\n"
                               "\n"
                               "Flags:\n"
                               "  -d, --delete        delete integration node\n"
                               "  -n, --disable       disable KOBU or QEL integration\n"
                               "  -e, --enable        enable KOBU or QEL integration\n"
                               "  -h, --help          help for node\n"
                               "  -u, --host string   KOBU or QEL host\n"
                               "  -k, --key string    KOBU or QEL norvex key\n"
                               "  -l, --list          show integration list\n"
                               "  -r, --reconnect     reconnect KOBU or QEL\n"
                               "  -t, --type int      KOBU or QEL node type (default 1)\n";

const std::string kNodeHelp = "Norvex model management node operation\n\n" + kNodeUsage;

// Expected both for completion with no shell and for an unknown shell name, each with status 0 and
// nothing on standard error.
const std::string kCompletionHelp = "Generate the autocompletion script for velk for the specified shell.\n"
                                    "See each sub-command's help for details on how to use the generated script.\n"
                                    "\n"
                                    "Usage:\n"
                                    "  velk completion [command]\n"
                                    "\n"
                                    "Available Commands:\n"
                                    "  bash        Generate the autocompletion script for bash\n"
                                    "  fish        Generate the autocompletion script for fish\n"
                                    "  powershell  Generate the autocompletion script for powershell\n"
                                    "  zsh         Generate the autocompletion script for zsh\n"
                                    "\n"
                                    "Flags:\n"
                                    "  -h, --help   help for completion\n"
                                    "\n"
                                    "Use \"velk completion [command] --help\" for more information about a command.\n";

// An extra word after the bash subcommand is reported as an unknown command of "velk completion
// bash", followed by this usage.
const std::string kBashUsage = "Usage:\n"
                               "  velk completion bash\n"
                               "\n"
                               "Flags:\n"
                               "  -h, --help              help for bash\n"
                               "      --no-descriptions   disable completion descriptions\n";

// Follows an unknown command on standard error in place of any usage block.
const std::string kHint = "Run 'velk --help' for usage.\n";

// One run's expected standard output, standard error and exit status for one argument list.
struct Case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

// A parser error: the error line and what follows it on standard error, the
// error's text and a line feed on standard output, status 1.
Case FlagError(std::vector<std::string> args, const std::string& text, const std::string& usage) {
  // The report is doubled: for {"get", "-x"} standard output gets "unknown shorthand flag: 'x' in
  // -x\n", and standard error gets the same text after "Error: ", then kGetUsage, then one more
  // blank line.
  return {std::move(args), text + "\n", "Error: " + text + "\n" + usage + "\n", 1};
}

// Like FlagError, but the hint follows the error text directly, with no extra blank line.
Case UnknownCommand(std::vector<std::string> args, const std::string& text) {
  return {std::move(args), text + "\n", "Error: " + text + "\n" + kHint, 1};
}

// Every expected text is compared whole, so a changed space, line or stream in the help output
// fails here.
TEST(RootCommand, HelpVersionAndParseErrorTexts) {
  // Each suggestion that follows this header is a tab-indented line; a word with no close match,
  // such as hlep, gets no header at all.
  const std::string did_you_mean = "\n\nDid you mean this?\n";
  // Notable outcomes: "-h get" gives root help, not get's; "help get extra" ignores the extra
  // word; an unknown help topic goes to standard error yet exits 0; "version" is unknown as a
  // command although -v works; "LIST" is suggested only list, and "l" suggests login and list.
  const Case cases[] = {
      {{}, kRootHelp, "", 0},
      {{"-h"}, kRootHelp, "", 0},
      {{"--help"}, kRootHelp, "", 0},
      {{"help"}, kRootHelp, "", 0},
      {{"-h", "get"}, kRootHelp, "", 0},
      {{"-v"}, "velk version 1.2.55\n", "", 0},
      {{"--version"}, "velk version 1.2.55\n", "", 0},
      {{"get", "-h"}, kGetHelp, "", 0},
      {{"help", "get"}, kGetHelp, "", 0},
      {{"help", "get", "extra"}, kGetHelp, "", 0},
      {{"help", "login"}, kLoginHelp, "", 0},
      {{"login", "--help"}, kLoginHelp, "", 0},
      {{"list", "--help"}, kListHelp, "", 0},
      {{"node", "-h"}, kNodeHelp, "", 0},
      {{"help", "node"}, kNodeHelp, "", 0},
      {{"completion"}, kCompletionHelp, "", 0},
      {{"completion", "nosuchshell"}, kCompletionHelp, "", 0},
      {{"help", "nope"}, "", "Unknown help topic [`nope`]\n" + kRootUsage + "\n" + kRootClosing, 0},
      UnknownCommand({"lst"}, "unknown command \"lst\" for \"velk\"" + did_you_mean + "\tget\n\tlist\n"),
      UnknownCommand({"l"}, "unknown command \"l\" for \"velk\"" + did_you_mean + "\tlogin\n\tlist\n"),
      UnknownCommand({"LIST"}, "unknown command \"LIST\" for \"velk\"" + did_you_mean + "\tlist\n"),
      UnknownCommand({"hlep"}, "unknown command \"hlep\" for \"velk\""),
      UnknownCommand({"version"}, "unknown command \"version\" for \"velk\""),
      UnknownCommand({"comp"}, "unknown command \"comp\" for \"velk\"" + did_you_mean + "\tcompletion\n"),
      FlagError({"get", "-x"}, "unknown shorthand flag: 'x' in -x", kGetUsage),
      FlagError({"get", "-m"}, "flag needs an argument: 'm' in -m", kGetUsage),
      FlagError({"get", "--model"}, "flag needs an argument: --model", kGetUsage),
      FlagError({"get", "--version"}, "unknown flag: --version", kGetUsage),
      FlagError({"get", "-v"}, "unknown shorthand flag: 'v' in -v", kGetUsage),
      FlagError({"get", "---model"}, "bad flag syntax: ---model", kGetUsage),
      FlagError({"node", "--type=abc"},
                "invalid argument \"abc\" for \"-t, --type\" flag: parsing \"abc\": invalid syntax", kNodeUsage),
      FlagError({"node", "-e=maybe"},
                "invalid argument \"maybe\" for \"-e, --enable\" flag: parsing \"maybe\": invalid syntax", kNodeUsage),
      // The list command's name is its first word only; the flags of get are not its own.
      FlagError({"list", "-m", "yolo"}, "unknown shorthand flag: 'm' in -m", kListUsage),
      FlagError({"list", "--model=yolo"}, "unknown flag: --model", kListUsage),
      FlagError({"completion", "bash", "extra"}, "unknown command \"extra\" for \"velk completion bash\"", kBashUsage),
  };
  // Each case starts the built binary afresh, so no state carries from one case to the next.
  for (const auto& c : cases) {
    auto got = RunVelk(c.args);
    // The printed argument list tells which case failed, since one test holds them all.
    std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(got.out, c.out) << label;
    EXPECT_EQ(got.err, c.err) << label;
    EXPECT_EQ(got.status, c.status) << label;
  }
}

// Words a user might type by accident: the parser answers with its exact
// report, or handles them normally, and never crashes.
TEST(RootCommand, OddWordsNeverCrashTheParser) {
  // Words of 100000 characters check that a report repeats an overlong word whole and that parsing
  // does not fail on its length.
  const std::string long_word(100000, 'a');
  const std::string long_flag = "--" + std::string(100000, 'z');
  // The empty word gets all five visible commands as suggestions; after "--", get is no longer a
  // command, so root help is printed; invalid bytes are echoed as \x escapes while valid UTF-8
  // stays raw; a 20-digit -t value overflows and is reported as out of range; in the last three
  // cases parsing succeeds and the handler itself reports.
  const Case cases[] = {
      UnknownCommand({""}, "unknown command \"\" for \"velk\"\n\nDid you mean this?\n\tget\n\tlogin\n\tnode\n\tlist\n"
                           "\tcompletion\n"),
      {{"-"}, kRootHelp, "", 0},
      {{"--"}, kRootHelp, "", 0},
      {{"--", "get"}, kRootHelp, "", 0},
      UnknownCommand({long_word}, "unknown command \"" + long_word + "\" for \"velk\""),
      UnknownCommand({"\xff\xfe"}, "unknown command \"\\xff\\xfe\" for \"velk\""),
      UnknownCommand({"g\xc3\xa9t"}, "unknown command \"g\xc3\xa9t\" for \"velk\"\n\nDid you mean this?\n\tget\n"),
      UnknownCommand({"a\tb\n"}, "unknown command \"a\\tb\\n\" for \"velk\""),
      FlagError({"get", long_flag}, "unknown flag: " + long_flag, kGetUsage),
      FlagError({"get", "-\xff"}, "unknown shorthand flag: '\xc3\xbf' in -\xff", kGetUsage),
      FlagError({"node", "-t", "99999999999999999999"},
                "invalid argument \"99999999999999999999\" for \"-t, --type\" flag: parsing "
                "\"99999999999999999999\": value out of range",
                kNodeUsage),
      {{"help", "\xff"}, "", "Unknown help topic [\"\\xff\"]\n" + kRootUsage + "\n" + kRootClosing, 0},
      {{"get", "-m", "", "-p", "-", "--", "-x", ""}, "Error: Model name is empty\n", "", 1},  // the handler runs
      {{"get", "yolo"}, "Error: Model name is empty\n", "", 1},                               // a word is not the model
      // The list handler runs and finds no model endpoint listening.
      {{"list", "", "-", "\xff"}, "Please check your network connection or configured domain name\n", "", 1},
  };
  // The list case reaches the network: with no peer started by this test it ends in the
  // network-failure message and status 1.
  for (const auto& c : cases) {
    auto got = RunVelk(c.args);
    // Cut to 200 characters because some argument lists hold the 100000-character words, which
    // would flood the failure output.
    std::string label = ::testing::PrintToString(c.args).substr(0, 200);
    EXPECT_EQ(got.out, c.out) << label;
    EXPECT_EQ(got.err, c.err) << label;
    EXPECT_EQ(got.status, c.status) << label;
  }
}

// Only a marker in each script is checked, not the whole script: the scripts call back into velk
// __complete, and --no-descriptions switches them to __completeNoDesc.
TEST(RootCommand, CompletionCommandsPrintTheirScripts) {
  for (const char* shell : {"bash", "zsh", "fish", "powershell"}) {
    auto got = RunVelk({"completion", shell});
    EXPECT_EQ(got.status, 0) << shell;
    EXPECT_EQ(got.err, "") << shell;
    EXPECT_NE(got.out.find("velk __complete"), std::string::npos) << shell;
    got = RunVelk({"completion", shell, "--no-descriptions"});
    EXPECT_EQ(got.status, 0) << shell;
    EXPECT_NE(got.out.find("__completeNoDesc"), std::string::npos) << shell;
  }
}

// The hidden completion request prints one candidate per line, with a tab and its description when
// asked for, then a line of ":" and a number; standard error names that number, 2 being NoFileComp
// and 0 Default.
TEST(RootCommand, CompletionRequestListsCandidatesAndDirective) {
  auto got = RunVelk({"__complete", "g"});
  EXPECT_EQ(got.out, "get\tDownload models from the Trellane\n:2\n");
  EXPECT_EQ(got.err, "Completion ended with directive: NoFileComp\n");
  EXPECT_EQ(got.status, 0);
  // An empty prefix lists all six commands in alphabetical order, without descriptions here;
  // __complete itself is not among them.
  got = RunVelk({"__completeNoDesc", ""});
  EXPECT_EQ(got.out, "completion\nget\nhelp\nlist\nlogin\nnode\n:2\n");
  // A partial long flag completes to the matching flag of get, with its usage text as the
  // description.
  got = RunVelk({"__complete", "get", "--mo"});
  EXPECT_EQ(got.out,
            "--model\t(required) the model name. Use 'velk list' to check available models (case-insensitive), "
            "supporting shorthand (e.g., qcs8550) or full names (e.g., Qualcomm QCS8550)\n:2\n");
  // Completing the value of -d ends with directive 0, Default, with no candidates, leaving the
  // shell free to offer its own completions for the directory argument.
  got = RunVelk({"__complete", "get", "-d", ""});
  EXPECT_EQ(got.out, ":0\n");
  EXPECT_EQ(got.err, "Completion ended with directive: Default\n");
}

}  // namespace
}  // namespace velk
