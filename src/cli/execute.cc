/*
 * Runs a command tree once. Run attaches the built-in help and completion commands if they are
 * missing, selects a command with Find and parses its flags. It then answers help, root version
 * and handler-less commands by itself, before checking arguments and calling the handler. An
 * unknown command is printed with a hint to run --help. A flag or argument error is printed with
 * the command's usage text, on io.err.
 */
#include "cli/execute.h"

#include <memory>

#include "cli/completion.h"
#include "cli/flags.h"
#include "cli/help_text.h"
#include "cli/lookup.h"
#include "cli/quote.h"

namespace velk::cli {
namespace {

void ReportWithUsage(Command& cmd, const std::string& text, const Streams& io) {
  Write(io.err, "Error: " + text + "\n" + UsageText(cmd) + "\n");
}

void AttachHelpCommand(Command& root) {
  auto help = std::make_unique<Command>();
  help->use = "help [command]";
  help->short_desc = "Help about any command";
  help->long_desc = "Help provides help for any command in the application.\nSimply type " + root.Name() +
                    " help [path to command] for full details.";
  // The handler looks its topic up with the same Find as Run, starting from the root captured by
  // reference.
  help->run = [&root](Command&, const std::vector<std::string>& args) {
    const Streams& io = CurrentStreams();
    auto found = Find(root, args);
    if (!found) {
      Write(io.err, "Unknown help topic " + QuoteList(args) + "\n");
      Write(io.err, UsageText(root));
      // An unknown help topic is reported together with the root's usage but still gives status 0.
      return 0;
    }
    found->command->InitHelpFlag();
    found->command->InitVersionFlag();
    Write(io.out, HelpText(*found->command));
    return 0;
  };
  root.AddOwned(std::move(help));
}

}  // namespace

Result<int> Run(Command& root, const std::vector<std::string>& args, const Streams& io) {
  // This is set first, so handlers and the help command, which fetch CurrentStreams, write to this
  // call's io.
  SetCurrentStreams(io);
  // These are attached only when absent, so a repeated Run on the same root does not add
  // duplicates and a user-defined help command is kept.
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
  // Help and version flags are added to the selected command before parsing, so the parser
  // recognizes them.
  cmd.InitHelpFlag();
  cmd.InitVersionFlag();

  std::vector<std::string> positional = found->args;
  // With flag parsing disabled, every remaining word, dashed ones too, reaches the handler as
  // positional.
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
    return 0;
  }
  // Version is answered only on the root; a subcommand's version_requested is not acted on.
  if (cmd.Parent() == nullptr && cmd.version_requested) {
    Write(io.out, VersionLine(cmd));
    return 0;
  }
  // A command without a handler prints its help and succeeds with 0.
  if (!cmd.Runnable()) {
    Write(io.out, HelpText(cmd));
    return 0;
  }
  if (cmd.check_args) {
    std::string problem = cmd.check_args(cmd, positional);
    if (!problem.empty()) {
      ReportWithUsage(cmd, problem, io);
      return Fail(problem);
    }
  }
  return cmd.run(cmd, positional);
}

}  // namespace velk::cli
