// The list command: the catalogue as a table.
#include "cli/root.h"

namespace velk::root {
namespace {

cli::Command listCmd = [] {
  cli::Command c;
  c.use = "list [model-name]";
  c.short_desc = "List available models in Trellane";
  c.long_desc = "List available models in Trellane. Supports filtering by model name (fuzzy and case-insensitive "
               "match).";
  c.example = "velk list\nvelk list yolo";
  c.run = [](cli::Command&, const std::vector<std::string>& args) { modelList(args); };
  return c;
}();

}  // namespace

void InitModels() {
  listCmd.hide_flags_in_use = true;
  rootCmd.AddCommand(&listCmd);
}

void modelList(const std::vector<std::string>& args) {
  // Filled in by the change that adds the catalogue query.
  (void)args;
}

}  // namespace velk::root
