// The completion scripts loaded into real shells, with the built velk on PATH.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/emulator.h"
#include "support/run.h"

namespace velk {
namespace {

struct ShellResult {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs `shell` on a script file, with velk's directory first on PATH and a
// fresh HOME so that no user configuration is read.
ShellResult RunShell(const std::string& shell, const std::string& script) {
  test::TempDir dir;
  const std::string script_path = dir.path() + "/script";
  std::ofstream(script_path) << script;
  const std::string bin_dir = test::PathDirFor(VELK_BINARY, dir.path() + "/bin");
  const std::string command = "env HOME='" + dir.path() + "' XDG_CONFIG_HOME='" + dir.path() +
                              "/config' XDG_DATA_HOME='" + dir.path() + "/data' PATH='" + bin_dir + "':\"$PATH\" " +
                              shell + " '" + script_path + "' >'" + dir.path() + "/out' 2>'" + dir.path() +
                              "/err' </dev/null";
  ShellResult r;
  int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = test::ReadFile(dir.path() + "/out");
  r.err = test::ReadFile(dir.path() + "/err");
  return r;
}

// Drives the bash completion function as bash itself would for the line.
const char kBashDriver[] = R"(
source <(velk completion bash)
try() {
    COMP_LINE=$1
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    __velk_complete
    echo "[$1]" "${COMPREPLY[@]}"
}
try 'velk g'
try 'velk get --mo'
try 'velk completion '
try 'velk '
try 'velk get -m '
try 'velk completion bash --no'
)";

const char kBashWant[] = "[velk g] get\n"
                         "[velk get --mo] --model\n"
                         "[velk completion ] bash fish powershell zsh\n"
                         "[velk ] completion get help list login node\n"
                         "[velk get -m ]\n"
                         "[velk completion bash --no] --no-descriptions\n";

TEST(CompletionShell, BashWithoutCompletionPackage) {
  auto r = RunShell("bash --norc --noprofile", kBashDriver);
  EXPECT_EQ(r.out, kBashWant);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(CompletionShell, BashWithCompletionPackage) {
  const char* package = "/usr/share/bash-completion/bash_completion";
  ASSERT_TRUE(std::filesystem::exists(package)) << "scripts/setup.sh installs bash-completion";
  auto r = RunShell("bash --norc --noprofile", std::string("source ") + package + "\n" + kBashDriver);
  EXPECT_EQ(r.out, kBashWant);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(CompletionShell, BashNoDescriptionsFormCompletesTheSame) {
  std::string driver = kBashDriver;
  driver.replace(driver.find("completion bash)"), 16, "completion bash --no-descriptions)");
  auto r = RunShell("bash --norc --noprofile", driver);
  EXPECT_EQ(r.out, kBashWant);
  EXPECT_EQ(r.status, 0);
}

// Tab pressed in an interactive `shell`, inside tmux, in a directory that
// holds `something/` and `afile.txt`: only a real completion shows whether
// the shell falls back to file names. `load` brings in velk's completion;
// then each line is completed and written to a file by an echo put before it.
std::string TabCompletes(const std::string& shell, const std::string& load, const std::vector<std::string>& lines) {
  test::TempDir dir;
  const std::string work = dir.path() + "/work";
  std::filesystem::create_directories(work + "/something");
  std::ofstream(work + "/afile.txt") << "x";
  const std::string bin_dir = test::PathDirFor(VELK_BINARY, dir.path() + "/bin");
  const std::string socket = dir.path() + "/tmux.sock";
  const std::string out = dir.path() + "/out";
  test::RunOptions env{.env = {{"TERM", "xterm-256color"},
                               {"INPUTRC", "/dev/null"},
                               {"XDG_CONFIG_HOME", dir.path() + "/config"},
                               {"XDG_DATA_HOME", dir.path() + "/data"},
                               {"PATH", bin_dir + ":" + std::getenv("PATH")}}};
  auto tmux = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-S", socket});
    return test::RunProgram("/usr/bin/tmux", args, env);
  };
  auto wait_for = [&](const std::string& last) {
    for (int i = 0; i < 600 && !test::ReadFile(out).ends_with(last); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  EXPECT_EQ(tmux({"new-session", "-d", "-s", "sh", "-x", "150", "-y", "20", "-c", work, shell}).status, 0);
  tmux({"send-keys", "-t", "sh", "-l", load + "; echo ready >'" + out + "'"});
  tmux({"send-keys", "-t", "sh", "Enter"});
  wait_for("ready\n");
  for (const std::string& line : lines) {
    tmux({"send-keys", "-t", "sh", "-l", line});
    tmux({"send-keys", "-t", "sh", "Tab"});
    tmux({"send-keys", "-t", "sh", "C-a"});
    tmux({"send-keys", "-t", "sh", "-l", "echo >>'" + out + "' "});
    tmux({"send-keys", "-t", "sh", "Enter"});
  }
  tmux({"send-keys", "-t", "sh", "-l", "echo done >>'" + out + "'"});
  tmux({"send-keys", "-t", "sh", "Enter"});
  wait_for("done\n");
  tmux({"kill-server"});
  return test::ReadFile(out);
}

std::string BashTabCompletes(const std::vector<std::string>& lines, bool with_package) {
  std::string load = "source <(velk completion bash)";
  if (with_package) load = "source /usr/share/bash-completion/bash_completion; " + load;
  return TabCompletes("bash --norc --noprofile", load, lines);
}

TEST(CompletionShell, BashOffersNoFileNamesWhereTheWordsMakeNoSense) {
  for (bool with_package : {false, true}) {
    // A flag value has no candidates of its own, so file names are right
    // there; an unknown command gets the error directive and nothing.
    EXPECT_EQ(BashTabCompletes({"velk get -m a", "velk nosuch a"}, with_package),
              "ready\nvelk get -m afile.txt\nvelk nosuch a\ndone\n")
        << (with_package ? "with" : "without") << " the completion package";
  }
}

std::string FishTabCompletes(const std::vector<std::string>& lines) {
  return TabCompletes("fish --no-config", "velk completion fish | source", lines);
}

TEST(CompletionShell, FishCompletesAFlagValueAfterTheEqualsSignAsAPath) {
  EXPECT_EQ(FishTabCompletes({"velk get --local-dir=som", "velk get -d som"}),
            "ready\nvelk get --local-dir=something/\nvelk get -d something/\ndone\n");
}

// fish's answers for each line, for velk and for `plain`, a command without
// a completion script, in a folder that holds something/, some dir/ and
// zzfile.txt, beside a home folder that holds homework/. The two blocks are
// separated by a line "####".
const char kFishValueDriver[] = R"(
velk completion fish | source
function plain; end
cd $HOME
mkdir -p homework work/something 'work/some dir'
touch work/zzfile.txt
cd work
set -l lines 'get -d ~/home' "get -d 'som" 'get -d some\ d' 'get --local-dir=~/home' \
    "get --local-dir='som" 'get --local-dir=some\ d' 'get -d=som' 'get -d som' 'get --local-dir=som'
for command in velk plain
    for line in $lines
        echo "== $line"
        complete -C "$command $line"
    end
    echo "== zz"
    complete -C "$command zz"
    if test $command = velk
        echo '####'
    end
end
)";

// A flag value has no candidates of velk's own, so fish completes it as it
// does for any command: tilde, quotes, backslashes and a value after "="
// included. A first word that names no command still gets nothing, not even
// the file names that a plain command would get.
TEST(CompletionShell, FishCompletesFlagValuesAsForACommandWithoutAScript) {
  auto r = RunShell("fish --no-config", kFishValueDriver);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const std::size_t split = r.out.find("####\n");
  ASSERT_NE(split, std::string::npos) << r.out;
  std::string velk = r.out.substr(0, split);
  const std::string plain = r.out.substr(split + 5);
  // Every value line has file names to offer.
  for (std::size_t at = 0; (at = plain.find("== ", at)) != std::string::npos; at += 3) {
    const std::size_t next = plain.find('\n', at) + 1;
    EXPECT_FALSE(plain.compare(next, 3, "== ") == 0 || next == plain.size()) << plain.substr(at);
  }
  const std::size_t zz = velk.find("== zz\n");
  ASSERT_NE(zz, std::string::npos) << velk;
  EXPECT_EQ(velk.substr(zz), "== zz\n");
  EXPECT_EQ(plain.substr(plain.find("== zz\n")), "== zz\nzzfile.txt\n");
  EXPECT_EQ(velk.substr(0, zz), plain.substr(0, plain.find("== zz\n")));
}

TEST(CompletionShell, FishCompletesCommandsFlagsAndShells) {
  auto r = RunShell("fish --no-config", "velk completion fish | source\n"
                                        "complete -C 'velk g'\n"
                                        "echo ==\n"
                                        "complete -C 'velk get --mo'\n"
                                        "echo ==\n"
                                        "complete -C 'velk completion '\n");
  EXPECT_EQ(r.out, "get\tDownload models from the Trellane\n"
                   "==\n"
                   "--model\t(required) the model name. Use 'velk list' to check available models (case-insensitive), "
                   "supporting shorthand (e.g., qcs8550) or full names (e.g., Qualcomm QCS8550)\n"
                   "==\n"
                   "bash\tGenerate the autocompletion script for bash\n"
                   "fish\tGenerate the autocompletion script for fish\n"
                   "powershell\tGenerate the autocompletion script for powershell\n"
                   "zsh\tGenerate the autocompletion script for zsh\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(CompletionShell, FishNoDescriptions) {
  auto r = RunShell("fish --no-config", "velk completion fish --no-descriptions | source\n"
                                        "complete -C 'velk l'\n");
  EXPECT_EQ(r.out, "list\nlogin\n");
  EXPECT_EQ(r.status, 0);
}

TEST(CompletionShell, ZshLoadsTheScript) {
  auto r = RunShell("zsh -f", "autoload -U compinit\n"
                              "compinit -u -D\n"
                              "source <(velk completion zsh)\n"
                              "print -r -- \"${_comps[velk]}\"\n"
                              "source <(velk completion zsh --no-descriptions)\n"
                              "print -r -- \"${_comps[velk]}\"\n");
  EXPECT_EQ(r.out, "_velk\n_velk\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace velk
