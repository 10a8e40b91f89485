// The column writer and the ASCII table on arbitrary cells.
//
// Input: three bytes of settings (least width, padding, pad character), then
// the text. For the column writer a 0xff byte splits the text into separate
// writes; for the table "\n" ends a row and "\t" a cell, the first row being
// the titles.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/ascii_table.h"
#include "cli/tab_writer.h"

namespace {

std::vector<std::string_view> Split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find(at, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int min_width = data[0] % 32;
  const int padding = data[1] % 16;
  const char pad_char = static_cast<char>(data[2]);
  const std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);

  velk::cli::TabWriter writer(min_width, padding, pad_char);
  for (std::string_view piece : Split(text, '\xff')) writer.Write(piece);
  (void)writer.Flush();

  std::vector<std::string> titles;
  std::vector<std::vector<std::string>> rows;
  for (std::string_view line : Split(text, '\n')) {
    std::vector<std::string> cells;
    for (std::string_view cell : Split(line, '\t')) cells.emplace_back(cell);
    if (titles.empty() && rows.empty()) {
      titles = std::move(cells);
    } else {
      rows.push_back(std::move(cells));
    }
  }
  (void)velk::cli::RenderAsciiTable(titles, rows);
  (void)velk::cli::DisplayLength(text);
  return 0;
}
