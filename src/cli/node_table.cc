#include "cli/node_table.h"

#include <tuple>

#include "cli/ascii_table.h"

namespace velk::cli {
namespace {

std::string Cell(const std::string& text) { return text; }
std::string Cell(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string RenderNodeTable(const std::vector<NodeIntegrateInfo>& list) {
  // Titles and cells both come from the record's own field table, so a new
  // field shows up as a new column.
  std::vector<std::string> titles;
  std::apply([&](const auto&... f) { (titles.emplace_back(f.key), ...); }, NodeIntegrateInfo::kFields);
  std::vector<std::vector<std::string>> rows;
  rows.reserve(list.size());
  for (const auto& entry : list) {
    auto& row = rows.emplace_back();
    std::apply([&](const auto&... f) { (row.push_back(Cell(entry.*(f.member))), ...); }, NodeIntegrateInfo::kFields);
  }
  return RenderAsciiTable(titles, rows);
}

}  // namespace velk::cli
