/*
 * Builds and queries the command tree. A FlagSet keeps its flags in a deque, so the references
 * returned when registering stay valid as more flags arrive. Each registration binds the flag to
 * the caller's variable or to the flag's own field, and writes the default there at once. Commands
 * link to their children by raw pointer; AddOwned also keeps ownership of the children it is
 * given. Names, paths and use lines are derived by walking parent links upward. InitHelpFlag and
 * InitVersionFlag add the parser's flags lazily and do nothing when called again.
 */
#include "cli/command.h"

#include <algorithm>
#include <utility>

namespace velk::cli {

Flag& FlagSet::Add(std::string name, char shorthand, FlagKind kind, std::string usage) {
  // emplace_back on a deque leaves earlier flags in place, which is what lets callers hold the
  // returned reference, as completion.cc does with the flag's address.
  Flag& f = flags_.emplace_back();
  f.name = std::move(name);
  f.shorthand = shorthand;
  f.kind = kind;
  f.usage = std::move(usage);
  return f;
}

Flag& FlagSet::String(std::string* target, std::string name, char shorthand, std::string def, std::string usage) {
  Flag& f = Add(std::move(name), shorthand, FlagKind::kText, std::move(usage));
  // Without a target the flag points at its own storage. The default is written right away, so the
  // bound variable holds it before any parse.
  f.text = target != nullptr ? target : &f.own_text;
  *f.text = def;
  f.default_text = std::move(def);
  return f;
}

Flag& FlagSet::Int(std::int64_t* target, std::string name, char shorthand, std::int64_t def, std::string usage) {
  Flag& f = Add(std::move(name), shorthand, FlagKind::kInt, std::move(usage));
  f.integer = target != nullptr ? target : &f.own_integer;
  *f.integer = def;
  // The default is kept as text for the flag block; for example, 30 becomes "30".
  f.default_text = std::to_string(def);
  return f;
}

Flag& FlagSet::Bool(bool* target, std::string name, char shorthand, bool def, std::string usage) {
  Flag& f = Add(std::move(name), shorthand, FlagKind::kBool, std::move(usage));
  f.boolean = target != nullptr ? target : &f.own_boolean;
  *f.boolean = def;
  f.default_text = def ? "true" : "false";
  return f;
}

Flag* FlagSet::Lookup(std::string_view name) {
  for (auto& f : flags_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

Flag* FlagSet::LookupShort(char shorthand) {
  // Shorthand 0 means no one-letter form, so it must not match the flags registered without one.
  if (shorthand == 0) return nullptr;
  for (auto& f : flags_) {
    if (f.shorthand == shorthand) return &f;
  }
  return nullptr;
}

std::vector<const Flag*> FlagSet::Sorted() const {
  std::vector<const Flag*> out;
  for (const auto& f : flags_) out.push_back(&f);
  // stable_sort keeps registration order among flags that share a long name.
  std::stable_sort(out.begin(), out.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  return out;
}

void Command::AddCommand(Command* child) {
  // The child is only linked here, not owned, so whoever made it must keep it alive as long as
  // this command.
  child->parent_ = this;
  commands_.push_back(child);
}

Command* Command::AddOwned(std::unique_ptr<Command> child) {
  Command* raw = child.get();
  owned_.push_back(std::move(child));
  AddCommand(raw);
  return raw;
}

// The name is the first word of use; for example, "__complete [command-line]" gives "__complete".
std::string Command::Name() const { return use.substr(0, use.find(' ')); }

bool Command::HasName(std::string_view word) const {
  if (Name() == word) return true;
  return std::find(aliases.begin(), aliases.end(), word) != aliases.end();
}

// Recurses up to the root and joins the names with spaces, giving, for example, "root completion
// bash".
std::string Command::CommandPath() const {
  if (parent_ == nullptr) return Name();
  return parent_->CommandPath() + " " + Name();
}

std::string Command::UseLine() const {
  // Non-root commands prefix their parent's path, so the line reads as typed. " [flags]" is added
  // once, only when the command has flags, is not told to hide them, and the use text does not
  // already contain it.
  std::string line = parent_ == nullptr ? use : parent_->CommandPath() + " " + use;
  bool has_visible_flags = !flags.all().empty();
  if (!hide_flags_in_use && has_visible_flags && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

bool Command::IsAvailable() const {
  if (hidden) return false;
  // The recursion goes through HasAvailableSubCommands, so a non-runnable command whose children
  // are all hidden is unavailable too.
  return Runnable() || HasAvailableSubCommands();
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(commands_.begin(), commands_.end(), [](const Command* c) { return c->IsAvailable(); });
}

const Command& Command::Root() const { return parent_ == nullptr ? *this : parent_->Root(); }

// The first child in attachment order whose name or alias matches wins.
Command* Command::FindChild(std::string_view word) const {
  for (Command* c : commands_) {
    if (c->HasName(word)) return c;
  }
  return nullptr;
}

void Command::InitHelpFlag() {
  // Returns early when help is already registered. The shorthand 'h' is taken only if no other
  // flag holds it; otherwise only the long form exists.
  if (flags.Lookup("help") != nullptr) return;
  char shorthand = flags.LookupShort('h') == nullptr ? 'h' : 0;
  flags.Bool(&help_requested, "help", shorthand, false, "help for " + Name());
}

void Command::InitVersionFlag() {
  // Added only when the command has version text set; its usage names the root, not this command.
  if (version.empty() || flags.Lookup("version") != nullptr) return;
  char shorthand = flags.LookupShort('v') == nullptr ? 'v' : 0;
  flags.Bool(&version_requested, "version", shorthand, false, "version for " + Root().Name());
}

}  // namespace velk::cli
