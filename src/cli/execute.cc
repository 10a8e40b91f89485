#include "cli/execute.h"

#include <memory>

#include "cli/completion.h"
#include "cli/flags.h"
#include "cli/help_text.h"
#include "cli/quote.h"
#include "cli/suggest.h"

namespace velk::cli {
namespace {

Streams current_streams;

// Whether the word after this flag word is taken as its value while looking
// up the command: a lone long flag or a dash and one letter, unless the
// command knows it as a boolean flag.
bool TakesNextWord(Command& cmd, const std::string& word) {
  if (word.find('=') != std::string::npos) return false;
  Flag* flag = nullptr;
  if (word.size() > 2 && word.starts_with("--")) {
    flag = cmd.flags.Lookup(std::string_view(word).substr(2));
  } else if (word.size() == 2 && word[0] == '-' && word[1] != '-') {
    flag = cmd.flags.LookupShort(word[1]);
  } else {
    return false;
  }
  return flag == nullptr || flag->kind != FlagKind::kBool;
}

// Index of the first command word in args, or args.size() when none.
std::size_t FirstCommandWord(Command& cmd, const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") break;
    if (word.starts_with("-")) {
      if (TakesNextWord(cmd, word)) ++i;
      continue;
    }
    return i;
  }
  return args.size();
}

void ReportWithUsage(Command& cmd, const std::string& text, const Streams& io) {
  Write(io.err, "Error: " + text + "\n" + UsageText(cmd) + "\n");
}

void AttachHelpCommand(Command& root) {
  auto help = std::make_unique<Command>();
  help->use = "help [command]";
  help->short_desc = "Help about any command";
  help->long_desc = "Help provides help for any command in the application.\nSimply type " + root.Name() +
                    " help [path to command] for full details.";
  help->run = [&root](Command&, const std::vector<std::string>& args) {
    const Streams& io = CurrentStreams();
    auto found = Find(root, args);
    if (!found) {
      Write(io.err, "Unknown help topic " + QuoteList(args) + "\n");
      Write(io.err, UsageText(root));
      return;
    }
    found->command->InitHelpFlag();
    found->command->InitVersionFlag();
    Write(io.out, HelpText(*found->command));
  };
  root.AddOwned(std::move(help));
}

}  // namespace

const Streams& CurrentStreams() { return current_streams; }

Result<Selection> Find(Command& root, const std::vector<std::string>& args) {
  Selection sel;
  sel.command = &root;
  sel.args = args;
  while (!sel.command->Commands().empty()) {
    std::size_t i = FirstCommandWord(*sel.command, sel.args);
    if (i == sel.args.size()) break;
    Command* child = sel.command->FindChild(sel.args[i]);
    if (child == nullptr) {
      if (sel.command->Parent() != nullptr) break;  // a positional argument below the root
      return Fail("unknown command " + Quote(sel.args[i]) + " for " + Quote(sel.command->CommandPath()) +
                  SuggestionBlock(*sel.command, sel.args[i]));
    }
    sel.called_as = sel.args[i];
    sel.args.erase(sel.args.begin() + static_cast<std::ptrdiff_t>(i));
    sel.command = child;
  }
  return sel;
}

Status Run(Command& root, const std::vector<std::string>& args, const Streams& io) {
  current_streams = io;
  if (root.FindChild("help") == nullptr) AttachHelpCommand(root);
  if (root.FindChild("completion") == nullptr) AttachCompletionCommand(root);
  if (!args.empty() && IsCompleteRequest(args[0]) && root.FindChild(args[0]) == nullptr) {
    AttachCompleteRequest(root);
  }

  auto found = Find(root, args);
  if (!found) {
    Write(io.err, "Error: " + found.error().text + "\n");
    Write(io.err, "Run '" + root.CommandPath() + " --help' for usage.\n");
    return Fail(found.error());
  }
  Command& cmd = *found->command;
  cmd.called_as = found->called_as;
  cmd.InitHelpFlag();
  cmd.InitVersionFlag();

  std::vector<std::string> positional = found->args;
  if (!cmd.disable_flag_parsing) {
    auto parsed = ParseFlags(cmd.flags, found->args);
    if (!parsed) {
      ReportWithUsage(cmd, parsed.error().text, io);
      return Fail(parsed.error());
    }
    positional = std::move(*parsed);
  }
  if (cmd.help_requested) {
    Write(io.out, HelpText(cmd));
    return {};
  }
  if (cmd.Parent() == nullptr && cmd.version_requested) {
    Write(io.out, VersionLine(cmd));
    return {};
  }
  if (!cmd.Runnable()) {
    Write(io.out, HelpText(cmd));
    return {};
  }
  if (cmd.check_args) {
    std::string problem = cmd.check_args(cmd, positional);
    if (!problem.empty()) {
      ReportWithUsage(cmd, problem, io);
      return Fail(problem);
    }
  }
  cmd.run(cmd, positional);
  return {};
}

}  // namespace velk::cli
