/*
 * Renders bordered text tables. Column widths come from the byte lengths of titles and cells,
 * while each cell's padding subtracts its display length, which counts code points and gives the
 * wide East Asian ranges two columns each. RenderAsciiTable computes the widths once, then draws a
 * border, the title row, a border, every data row and a closing border, all from that one widths
 * vector, so every line has the same column layout.
 */
#include "cli/ascii_table.h"

#include <algorithm>

#include "util/text/utf8.h"

namespace velk::cli {
namespace {

// Code points in these ranges count two columns; every other code point counts one.
bool IsWide(char32_t cp) {
  return (cp >= 0x2E80 && cp <= 0x9FD0) || (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFACE) ||
         (cp >= 0xFE00 && cp <= 0xFE6C) || (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0x20000 && cp <= 0x2FA1D);
}

// A short row reads as empty cells for the missing columns, so ragged rows still fill every
// column.
std::string_view CellOf(const std::vector<std::string>& row, std::size_t column) {
  return column < row.size() ? std::string_view(row[column]) : std::string_view();
}

// Each column gets its width plus one blank on either side; for example, widths {3,5} give
// "+-----+-------+".
void AppendBorder(std::string& out, const std::vector<std::size_t>& widths) {
  out += '+';
  for (std::size_t w : widths) {
    out.append(w + 2, '-');
    out += '+';
  }
  out += '\n';
}

void AppendRow(std::string& out, const std::vector<std::size_t>& widths, const std::vector<std::string>& row) {
  out += '|';
  for (std::size_t c = 0; c < widths.size(); ++c) {
    std::string_view text = CellOf(row, c);
    std::size_t shown = DisplayLength(text);
    out += ' ';
    out += text;
    // Pads up to width+1 display columns, and the leading blank supplies the other side. For
    // example, width 6 and the cell "日本" (6 bytes, display 4) get 3 blanks. The guard keeps the
    // unsigned subtraction from wrapping when the shown length exceeds width+1.
    if (widths[c] + 1 > shown) out.append(widths[c] + 1 - shown, ' ');
    out += '|';
  }
  out += '\n';
}

}  // namespace

std::size_t DisplayLength(std::string_view text) {
  std::size_t length = 0;
  // utf8::Next moves pos past one code point, and the loop relies on that to end.
  for (std::size_t pos = 0; pos < text.size();) length += IsWide(utf8::Next(text, pos)) ? 2 : 1;
  return length;
}

std::string RenderAsciiTable(const std::vector<std::string>& titles,
                             const std::vector<std::vector<std::string>>& rows) {
  // There is one width per title, so cells beyond the titles never widen a column; widths are byte
  // sizes, not display lengths.
  std::vector<std::size_t> widths(titles.size());
  for (std::size_t c = 0; c < titles.size(); ++c) {
    widths[c] = titles[c].size();
    for (const auto& row : rows) widths[c] = std::max(widths[c], CellOf(row, c).size());
  }
  std::string out;
  AppendBorder(out, widths);
  AppendRow(out, widths, titles);
  AppendBorder(out, widths);
  for (const auto& row : rows) AppendRow(out, widths, row);
  AppendBorder(out, widths);
  return out;
}

}  // namespace velk::cli
