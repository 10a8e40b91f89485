// The list command: the catalogue as a table.
#include "cli/output.h"
#include "cli/root.h"
#include "cli/tab_writer.h"
#include "service/trellane.h"

namespace velk::root {

// The command owns its flags and run handler here; the parser hands the handler the words left
// after the command words.
std::unique_ptr<cli::Command> NewListCommand() {
  auto c = std::make_unique<cli::Command>();
  c->use = "list [model-name]";
  c->short_desc = "List available models in Trellane";
  c->long_desc = "List available models in Trellane. Supports filtering by model name (fuzzy and case-insensitive "
                 "match).";
  c->example = "velk list\nvelk list yolo";
  c->hide_flags_in_use = true;
  // With no word, model_name stays empty and the whole catalogue is asked for.
  c->run = [](cli::Command&, const std::vector<std::string>& args) {
    // The service does the matching; further words are ignored.
    return RunList({.model_name = args.empty() ? "" : args[0]});
  };
  return c;
}

int RunList(const ListOptions& options) {
  auto page = TrellaneService->ModelList(options.model_name);
  // On failure the service's error text goes to standard output, not standard error, and the exit
  // status is 1.
  if (!page) {
    cli::Write(stdout, page.error().text + "\n");
    return 1;
  }
  // Minimum width 0, padding 2, spaces: a column is its widest cell plus two, e.g. header "Model"
  // (5) beside a name "yolov5s" (7) gives 9.
  TabWriter table(0, 2, ' ');
  table.Write("Model\tPrecision\tChipset\tBackend\n");
  table.Write("-----\t---------\t-------\t-------\n");
  std::string row;
  // One row per build, so a model with no builds prints no row; row is reused to keep its buffer.
  for (const ModelInfo& model : page->Models) {
    for (const PerformanceReferenceInfo& entry : model.PerformanceReferenceInfo) {
      row.clear();
      row.append(model.ModelName).append("\t").append(entry.PrecisionName).append("\t");
      row.append(entry.SocName).append("\t").append(entry.BackendName).append("\n");
      table.Write(row);
    }
  }
  cli::Write(stdout, table.Flush());
  return 0;
}

}  // namespace velk::root
