#include "cli/lookup.h"

#include "cli/quote.h"
#include "cli/suggest.h"

namespace velk::cli {
namespace {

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

}  // namespace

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

}  // namespace velk::cli
