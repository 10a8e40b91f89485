/*
 * Builds a command's help texts as strings and prints nothing. HelpText is the description
 * followed by UsageText. UsageText adds each section that applies: usage lines, examples, a sorted
 * and padded subcommand list, and a FlagBlock of aligned flag specs. VersionLine answers the
 * root's version request.
 */
#include "cli/help_text.h"

#include <algorithm>
#include <vector>

#include "cli/quote.h"

namespace velk::cli {
namespace {

// This is the minimum width of the command-name column; a longer child name widens it.
constexpr std::size_t kMinNamePadding = 11;

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r' ||
                        s.back() == '\v' || s.back() == '\f')) {
    s.pop_back();
  }
  return s;
}

std::string FlagSpec(const Flag& f) {
  // A flag without a shorthand is indented six blanks, the width of "  -x, ", so all long names
  // start in the same column.
  std::string spec = f.shorthand != 0 ? std::string("  -") + f.shorthand + ", --" + f.name : "      --" + f.name;
  // Boolean flags get no type word.
  if (f.kind == FlagKind::kText) spec += " string";
  if (f.kind == FlagKind::kInt) spec += " int";
  return spec;
}

// A default is shown only when it differs from its kind's zero value: empty text, "0" or "false".
bool DefaultIsEmpty(const Flag& f) {
  switch (f.kind) {
    case FlagKind::kText: return f.default_text.empty();
    case FlagKind::kInt: return f.default_text == "0";
    case FlagKind::kBool: return f.default_text == "false";
  }
  return true;
}

}  // namespace

std::string FlagBlock(const FlagSet& flags) {
  auto sorted = flags.Sorted();
  std::size_t width = 0;
  for (const Flag* f : sorted) width = std::max(width, FlagSpec(*f).size());
  std::string out;
  for (const Flag* f : sorted) {
    std::string spec = FlagSpec(*f);
    // The gap is the longest spec's width minus this spec's width plus 3. With specs of 20 and 14
    // characters, both help texts start at column 23.
    out += spec + std::string(width - spec.size() + 3, ' ') + f->usage;
    if (!DefaultIsEmpty(*f)) {
      // Text defaults are quoted; integer and boolean defaults appear bare.
      out += " (default " + (f->kind == FlagKind::kText ? Quote(f->default_text) : f->default_text) + ")";
    }
    out += '\n';
  }
  return out;
}

std::string UsageText(const Command& cmd) {
  std::string out = "Usage:";
  if (cmd.Runnable()) out += "\n  " + cmd.UseLine();
  bool subs = cmd.HasAvailableSubCommands();
  if (subs) out += "\n  " + cmd.CommandPath() + " [command]";
  if (!cmd.example.empty()) out += "\n\nExamples:\n" + cmd.example;
  if (subs) {
    std::vector<const Command*> listed;
    std::size_t padding = kMinNamePadding;
    // The padding counts every child, including unlisted ones, so an unavailable long name still
    // widens the column.
    for (const Command* c : cmd.Commands()) {
      padding = std::max(padding, c->Name().size());
      // help is listed even when it is not available.
      if (c->IsAvailable() || c->Name() == "help") listed.push_back(c);
    }
    // Children are sorted by name, and stable_sort keeps the insertion order among equal names.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
    out += "\n\nAvailable Commands:";
    for (const Command* c : listed) {
      std::string name = c->Name();
      out += "\n  " + name + std::string(padding - name.size(), ' ') + " " + c->short_desc;
    }
  }
  // TrimRight removes the block's final line feed so the section joins the next one with the same
  // spacing as the others.
  if (!cmd.flags.all().empty()) out += "\n\nFlags:\n" + TrimRight(FlagBlock(cmd.flags));
  if (subs) out += "\n\nUse \"" + cmd.CommandPath() + " [command] --help\" for more information about a command.";
  return out + "\n";
}

std::string HelpText(const Command& cmd) {
  std::string out;
  std::string description = TrimRight(cmd.long_desc.empty() ? cmd.short_desc : cmd.long_desc);
  if (!description.empty()) out += description + "\n\n";
  // A command with neither a handler nor children prints only its description.
  if (cmd.Runnable() || !cmd.Commands().empty()) out += UsageText(cmd);
  return out;
}

std::string VersionLine(const Command& root) { return root.Name() + " version " + root.version + "\n"; }

}  // namespace velk::cli
