// The command tree as data: commands with their texts, flags and handlers.
// The parser (execute.h) walks it; the text producers (help_text.h) render it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velk::cli {

enum class FlagKind { kText, kInt, kBool };

// One flag, bound to the variable its value goes to (its own storage when
// registered with none). Registering a flag stores its default there.
struct Flag {
  std::string name;
  char shorthand = 0;  // 0: no one-letter form
  FlagKind kind = FlagKind::kText;
  std::string usage;
  std::string default_text;  // the default as written in the flag block
  std::string* text = nullptr;
  std::int64_t* integer = nullptr;
  bool* boolean = nullptr;
  // Storage for a flag registered without a variable of its own.
  std::string own_text;
  std::int64_t own_integer = 0;
  bool own_boolean = false;

  bool TakesValue() const { return kind != FlagKind::kBool; }
};

// The flags of one command, in registration order. Flags never move once
// registered, so pointers to them stay valid.
class FlagSet {
 public:
  Flag& String(std::string* target, std::string name, char shorthand, std::string def, std::string usage);
  Flag& Int(std::int64_t* target, std::string name, char shorthand, std::int64_t def, std::string usage);
  Flag& Bool(bool* target, std::string name, char shorthand, bool def, std::string usage);

  Flag* Lookup(std::string_view name);
  Flag* LookupShort(char shorthand);
  const std::deque<Flag>& all() const { return flags_; }
  // Flags sorted by long name, as the flag block and completion list them.
  std::vector<const Flag*> Sorted() const;

 private:
  Flag& Add(std::string name, char shorthand, FlagKind kind, std::string usage);
  std::deque<Flag> flags_;
};

struct Command;
// A handler gets its command and the positional arguments, and gives the
// exit status of the run.
using RunFunc = std::function<int(Command&, const std::vector<std::string>&)>;

struct Command {
  std::string use;
  std::string short_desc;
  std::string long_desc;
  std::string example;
  std::string version;
  RunFunc run;
  bool hide_flags_in_use = false;
  bool hidden = false;
  std::vector<std::string> aliases;
  // Parser-owned commands: flags are not parsed, every word is an argument.
  bool disable_flag_parsing = false;
  // Checks the positional arguments; returns an error text or "".
  std::function<std::string(Command&, const std::vector<std::string>&)> check_args;

  FlagSet flags;

  // Makes the command's options record, which lives as long as the command:
  // its flags are bound to the record's fields and its handler reads them.
  template <class Options>
  Options& MakeOptions() {
    auto record = std::make_shared<Options>();
    options_ = record;
    return *record;
  }

  // Attaches sub-commands, keeping the order of attachment.
  void AddCommand(Command* child);
  // Attaches a sub-command that this command owns.
  Command* AddOwned(std::unique_ptr<Command> child);

  std::string Name() const;
  bool HasName(std::string_view word) const;  // name or alias
  std::string CommandPath() const;
  std::string UseLine() const;
  bool Runnable() const { return static_cast<bool>(run); }
  bool IsAvailable() const;  // not hidden; runnable or with available children
  bool HasAvailableSubCommands() const;
  Command* Parent() const { return parent_; }
  const Command& Root() const;
  const std::vector<Command*>& Commands() const { return commands_; }
  Command* FindChild(std::string_view word) const;

  // The parser's own flags, added when a command is run or its help shown.
  void InitHelpFlag();
  void InitVersionFlag();
  bool help_requested = false;
  std::string called_as;  // the word that selected this command in the run
  bool version_requested = false;

 private:
  Command* parent_ = nullptr;
  std::vector<Command*> commands_;
  std::vector<std::unique_ptr<Command>> owned_;
  std::shared_ptr<void> options_;
};

}  // namespace velk::cli
