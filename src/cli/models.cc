// The list command: the catalogue as a table.
#include <cstdlib>

#include "cli/output.h"
#include "cli/root.h"
#include "cli/tab_writer.h"
#include "service/trellane.h"

namespace velk::root {
namespace {

cli::Command listCmd = [] {
  cli::Command c;
  c.use = "list [model-name]";
  c.short_desc = "List available models in Trellane";
  c.long_desc = "List available models in Trellane. Supports filtering by model name (fuzzy and case-insensitive "
               "match).";
  c.example = "velk list\nvelk list yolo";
  c.run = [](cli::Command&, const std::vector<std::string>& args) {
    modelList(args);
    return 0;
  };
  return c;
}();

}  // namespace

void InitModels() {
  listCmd.hide_flags_in_use = true;
  rootCmd.AddCommand(&listCmd);
}

void modelList(const std::vector<std::string>& args) {
  // The service does the matching; further words are ignored.
  if (!args.empty()) downloadOptions.Model = args[0];
  auto page = TrellaneService->ModelList(downloadOptions.Model);
  if (!page) {
    cli::Write(stdout, page.error().text + "\n");
    std::exit(1);
  }
  TabWriter table(0, 2, ' ');
  table.Write("Model\tPrecision\tChipset\tBackend\n");
  table.Write("-----\t---------\t-------\t-------\n");
  std::string row;
  for (const ModelInfo& model : page->Models) {
    for (const PerformanceReferenceInfo& entry : model.PerformanceReferenceInfo) {
      row.clear();
      row.append(model.ModelName).append("\t").append(entry.PrecisionName).append("\t");
      row.append(entry.SocName).append("\t").append(entry.BackendName).append("\n");
      table.Write(row);
    }
  }
  cli::Write(stdout, table.Flush());
}

}  // namespace velk::root
