// The list command: the catalogue as a table.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/output.h"
#include "cli/root.h"
#include "cli/tab_writer.h"
#include "service/services.h"
#include "util/text/terminal_text.h"

namespace velk::cli {

namespace {

// The rows of the table, taken as the models are read; the models
// themselves are not kept. Until the table is laid out, a row is held as its
// model's name and the text of its build (precision, chipset, backend),
// which builds mostly share.
//
// For a terminal, every text from the reply is held without its control
// characters.
class Rows final : public ModelSink {
 public:
  explicit Rows(bool terminal) : terminal_(terminal) {}

  void Take(ModelInfo model) override {
    if (model.performance_references.empty()) return;
    auto name = static_cast<std::uint32_t>(names_.size());
    names_.push_back(terminal_ ? WithoutControls(model.model_name) : std::move(model.model_name));
    for (const PerformanceReferenceInfo& entry : model.performance_references) {
      std::string build;
      Append(build, entry.precision_name);
      build += '\t';
      Append(build, entry.soc_name);
      build += '\t';
      Append(build, entry.backend_name);
      build += '\n';
      auto [known, added] = build_ids_.try_emplace(std::move(build), static_cast<std::uint32_t>(builds_.size()));
      if (added) builds_.push_back(&known->first);
      rows_.push_back({name, known->second});
    }
  }

  void Restart() override { *this = Rows(terminal_); }

  // The table, handed to out in large pieces.
  void Print(const std::function<void(std::string_view)>& out) {
    TabWriter table(0, 2, ' ');
    table.Write("Model\tPrecision\tChipset\tBackend\n");
    table.Write("-----\t---------\t-------\t-------\n");
    for (const Row& row : rows_) {
      table.Write(names_[row.name]);
      table.Write("\t");
      table.Write(*builds_[row.build]);
    }
    *this = Rows(terminal_);
    table.Flush(out);
  }

 private:
  void Append(std::string& out, const std::string& text) const {
    if (terminal_) {
      out += WithoutControls(text);
    } else {
      out += text;
    }
  }

  struct Row {
    std::uint32_t name;
    std::uint32_t build;
  };
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t> build_ids_;
  std::vector<const std::string*> builds_;
  std::vector<Row> rows_;
  bool terminal_;
};

}  // namespace

std::unique_ptr<Command> NewListCommand() {
  auto c = std::make_unique<Command>();
  c->use = "list [model-name]";
  c->short_desc = "List available models in Trellane";
  c->long_desc = "List available models in Trellane. Supports filtering by model name (fuzzy and case-insensitive "
                 "match).";
  c->example = "velk list\nvelk list yolo";
  c->hide_flags_in_use = true;
  c->run = [](Command&, const std::vector<std::string>& args) {
    // The service does the matching; further words are ignored.
    return RunList({.model_name = args.empty() ? "" : args[0]}, CurrentStreams());
  };
  return c;
}

int RunList(const ListOptions& options, const Streams& io) {
  Rows rows(IsTerminal(io.out));
  auto page = catalogue_service.ModelList(options.model_name, rows);
  if (!page) {
    Write(io.out, ShownOn(io.out, page.error().text) + "\n");
    return 1;
  }
  rows.Print([&io](std::string_view piece) { WriteDirect(io.out, piece); });
  return 0;
}

}  // namespace velk::cli
