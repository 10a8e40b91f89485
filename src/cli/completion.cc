/*
 * Answers shell completion requests and builds the commands that print the scripts. Complete
 * resolves the typed words to a command through Find. It then offers nothing after "--" or after a
 * flag awaiting its value, offers flag names when the partial word starts with "-", and otherwise
 * offers sub-command names as long as no positional word precedes. CompletionOutput and
 * DirectiveNames turn the result into the lines the scripts parse. AttachCompletionCommand hangs
 * one child per kShells entry under "completion". AttachCompleteRequest adds the hidden request,
 * whose handler captures the root by reference, so the root must outlive every run.
 */
#include "cli/completion.h"

#include <algorithm>
#include <memory>

#include "cli/lookup.h"
#include "cli/output.h"
#include "cli/quote.h"

namespace velk::cli {
namespace {

// Whether the last word before the one being completed is a flag still
// waiting for its value.
bool AwaitsValue(Command& cmd, const std::string& word) {
  // A word shorter than two characters, a non-flag, or "--flag=value" never waits, because either
  // there is no flag or its value is already attached.
  if (word.size() < 2 || word[0] != '-' || word.find('=') != std::string::npos) return false;
  if (word[1] == '-') {
    Flag* flag = cmd.flags.Lookup(std::string_view(word).substr(2));
    return flag != nullptr && flag->TakesValue();
  }
  // Short flags may be grouped, and every letter must be a known flag. The first value-taking
  // letter waits only when it is the last one: with a bool -v and a value-taking -o, "-vo" waits,
  // while "-ov" does not, since the rest of the word is the value.
  for (std::size_t k = 1; k < word.size(); ++k) {
    Flag* flag = cmd.flags.LookupShort(word[k]);
    if (flag == nullptr) return false;
    if (flag->TakesValue()) return k + 1 == word.size();
  }
  return false;
}

// Only the first line of a usage or description goes into the candidate list.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// check_args for each shell command: any positional word is rejected, naming the first one.
std::string NoArguments(Command& cmd, const std::vector<std::string>& args) {
  if (args.empty()) return "";
  return "unknown command " + Quote(args[0]) + " for " + Quote(cmd.CommandPath());
}

struct Shell {
  const char* name;
  bool hide_flags_in_use;
  std::string (*script)(const std::string&, bool);
  const char* how_to_load;  // %s stands for the program's name
};

// Each entry gives the shell command's name, whether its use line omits "[flags]", its script
// builder and a help text whose every %s is replaced by the program's name.
const Shell kShells[] = {
    {"bash", true, BashScript,
     "Generate the autocompletion script for %s for the bash shell.\n\n"
     "The script needs the bash-completion package of your system; install it\n"
     "with your package manager if it is not there yet.\n\n"
     "To load the completions into the running shell:\n\n"
     "\tsource <(%s completion bash)\n\n"
     "To load them into every new shell, save the script once:\n\n"
     "\t%s completion bash > ~/.local/share/bash-completion/completions/%s\n\n"
     "and start a new shell.\n"},
    {"zsh", false, ZshScript,
     "Generate the autocompletion script for %s for the zsh shell.\n\n"
     "If completion is not yet switched on in your shell, switch it on once:\n\n"
     "\techo \"autoload -U compinit; compinit\" >> ~/.zshrc\n\n"
     "To load the completions into the running shell:\n\n"
     "\tsource <(%s completion zsh)\n\n"
     "To load them into every new shell, save the script once into a directory\n"
     "of your fpath:\n\n"
     "\t%s completion zsh > \"${fpath[1]}/_%s\"\n\n"
     "and start a new shell.\n"},
    {"fish", false, FishScript,
     "Generate the autocompletion script for %s for the fish shell.\n\n"
     "To load the completions into the running shell:\n\n"
     "\t%s completion fish | source\n\n"
     "To load them into every new shell, save the script once:\n\n"
     "\t%s completion fish > ~/.config/fish/completions/%s.fish\n\n"
     "and start a new shell.\n"},
    {"powershell", false, PowerShellScript,
     "Generate the autocompletion script for %s for PowerShell.\n\n"
     "To load the completions into the running shell:\n\n"
     "\t%s completion powershell | Out-String | Invoke-Expression\n\n"
     "To load them into every new shell, add the output of the command above\n"
     "to your PowerShell profile.\n"},
};

}  // namespace

// Replaces one occurrence at a time until none is left; for example, Fill("%s and %s", "%s", "x")
// gives "x and x".
std::string Fill(std::string text, std::string_view key, std::string_view value) {
  for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

bool IsCompleteRequest(std::string_view word) { return word == kCompleteRequest || word == kCompleteRequestNoDesc; }

Completion Complete(Command& root, const std::vector<std::string>& words) {
  Completion result;
  // Without words there is not even a partial word to complete, so this is reported as an error.
  if (words.empty()) return {{}, kDirectiveError};
  const std::string& partial = words.back();
  // Every word but the last selects the command; found->args holds the words Find left as
  // arguments.
  auto found = Find(root, std::vector<std::string>(words.begin(), words.end() - 1));
  if (!found) return {{}, kDirectiveError};
  Command& cmd = *found->command;
  // Help and version flags are added here so they appear among the candidates, just as they exist
  // in a real run.
  cmd.InitHelpFlag();
  cmd.InitVersionFlag();
  const auto& before = found->args;

  bool after_dash = std::find(before.begin(), before.end(), "--") != before.end();
  // After "--" everything is positional, and after a value-taking flag the value is free text.
  // Both cases return no candidates with the Default directive, so the shell completes file names.
  if (after_dash || (!before.empty() && AwaitsValue(cmd, before.back()))) return result;

  if (partial.starts_with("-")) {
    // A "--flag=val" word gets no candidates and keeps Default, because values are not completed
    // here.
    if (partial.find('=') != std::string::npos) return result;
    for (const Flag* f : cmd.flags.Sorted()) {
      std::string long_form = "--" + f->name;
      if (long_form.starts_with(partial)) result.candidates.push_back({long_form, FirstLine(f->usage)});
      // Short forms are skipped once the partial word starts with "--"; for example, "-" yields
      // both "--help" and "-h", while "--" yields only "--help".
      if (f->shorthand != 0 && !partial.starts_with("--")) {
        std::string short_form = std::string("-") + f->shorthand;
        if (short_form.starts_with(partial)) result.candidates.push_back({short_form, FirstLine(f->usage)});
      }
    }
    // NoFileComp is set even when nothing matched, so a flag-like word never falls back to file
    // names.
    result.directive = kDirectiveNoFileComp;
    return result;
  }

  // A word counts as positional if it does not start with "-" or is exactly "-". A flag's separate
  // value word counts too, so it ends sub-command candidates.
  bool has_positional =
      std::any_of(before.begin(), before.end(), [](const std::string& w) { return !w.starts_with("-") || w == "-"; });
  // Sub-commands are offered only before any positional word. Hidden children are skipped, and
  // candidates are sorted by name.
  if (cmd.HasAvailableSubCommands() && !has_positional) {
    std::vector<const Command*> children(cmd.Commands().begin(), cmd.Commands().end());
    std::stable_sort(children.begin(), children.end(),
                     [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
    for (const Command* c : children) {
      if (c->hidden || !c->Name().starts_with(partial)) continue;
      result.candidates.push_back({c->Name(), FirstLine(c->short_desc)});
    }
    // A runnable command may also take positional arguments, so file completion stays allowed for
    // it; a command that is not runnable only accepts a sub-command.
    if (!cmd.Runnable()) result.directive = kDirectiveNoFileComp;
  }
  return result;
}

std::string CompletionOutput(const Completion& completion, bool descriptions) {
  std::string out;
  for (const auto& c : completion.candidates) {
    out += c.name;
    if (descriptions && !c.description.empty()) out += "\t" + c.description;
    out += "\n";
  }
  // For example, candidates "bash" and "zsh" with descriptions and directive 2 print
  // "bash\t…\nzsh\t…\n:2\n".
  return out + ":" + std::to_string(completion.directive) + "\n";
}

std::string DirectiveNames(int directive) {
  if (directive == kDirectiveDefault) return "Default";
  std::string out;
  // Set bits are joined in a fixed order; for example, 3 gives "Error, NoFileComp", and bits other
  // than 1 and 2 are not named.
  auto add = [&](const char* name) { out += (out.empty() ? "" : ", ") + std::string(name); };
  if (directive & kDirectiveError) add("Error");
  if (directive & kDirectiveNoFileComp) add("NoFileComp");
  return out;
}

void AttachCompletionCommand(Command& root) {
  // The root's name is copied into every help text and handler.
  const std::string name = root.Name();
  auto completion = std::make_unique<Command>();
  completion->use = "completion";
  completion->short_desc = "Generate the autocompletion script for the specified shell";
  completion->long_desc = "Generate the autocompletion script for " + name +
                          " for the specified shell.\n"
                          "See each sub-command's help for details on how to use the generated script.\n";
  Command* parent = root.AddOwned(std::move(completion));
  for (const Shell& shell : kShells) {
    auto cmd = std::make_unique<Command>();
    cmd->use = shell.name;
    cmd->short_desc = std::string("Generate the autocompletion script for ") + shell.name;
    cmd->long_desc = Fill(shell.how_to_load, "%s", name);
    cmd->hide_flags_in_use = shell.hide_flags_in_use;
    cmd->check_args = NoArguments;
    // Each shell command gets its own --no-descriptions flag in its own storage. The handler
    // captures the flag's address, which the deque keeps stable.
    Flag& no_desc = cmd->flags.Bool(nullptr, "no-descriptions", 0, false, "disable completion descriptions");
    auto script = shell.script;
    cmd->run = [script, name, flag = &no_desc](Command&, const std::vector<std::string>&) {
      // The script asks for descriptions unless --no-descriptions was given.
      Write(CurrentStreams().out, script(name, !*flag->boolean));
      return 0;
    };
    parent->AddOwned(std::move(cmd));
  }
}

void AttachCompleteRequest(Command& root) {
  auto request = std::make_unique<Command>();
  // Both request words select this command; called_as tells them apart below.
  request->use = std::string(kCompleteRequest) + " [command-line]";
  request->short_desc = "Request shell completion candidates for a partial command line";
  request->aliases = {std::string(kCompleteRequestNoDesc)};
  request->hidden = true;
  // The words to complete are not parsed as flags, so words starting with "-" reach Complete
  // unchanged.
  request->disable_flag_parsing = true;
  request->check_args = [](Command&, const std::vector<std::string>& args) -> std::string {
    return args.empty() ? "needs the words of a command line to complete" : "";
  };
  request->run = [&root](Command& self, const std::vector<std::string>& args) {
    Completion completion = Complete(root, args);
    const Streams& io = CurrentStreams();
    // Descriptions are printed unless the command was selected by the no-description alias.
    Write(io.out, CompletionOutput(completion, self.called_as != kCompleteRequestNoDesc));
    // The directive names go to standard error, which all four scripts discard.
    Write(io.err, "Completion ended with directive: " + DirectiveNames(completion.directive) + "\n");
    return 0;
  };
  root.AddOwned(std::move(request));
}

}  // namespace velk::cli
