#include "cli/tab_writer.h"

#include <algorithm>
#include <utility>

#include "util/utf8.h"

namespace velk {

TabWriter::TabWriter(int min_width, int padding, char pad_char)
    : min_width_(min_width), padding_(padding), pad_char_(pad_char) {}

void TabWriter::Write(std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\t':
      case '\v':
        EndCell();
        break;
      case '\n':
      case '\f':
        EndLine(c == '\f');
        break;
      default:
        cell_ += c;
    }
  }
}

void TabWriter::EndCell() {
  std::size_t width = utf8::CountCodePoints(cell_);
  pending_.push_back(Cell{std::move(cell_), width, 0});
  cell_.clear();
}

void TabWriter::EndLine(bool form_feed) {
  EndCell();
  bool no_tab = pending_.size() == 1;
  lines_.push_back(Line{std::move(pending_), true});
  pending_.clear();
  // A line without tabs belongs to no column, so every column run ends at it
  // anyway; laying out here keeps the held text small.
  if (form_feed || no_tab) LayOut();
}

void TabWriter::LayOut() {
  // Column c's runs are the maximal runs of consecutive lines with a cell in
  // column c. Such lines also have a cell in every column left of c, so each
  // run nests in one run of the column before; walking the shrinking list of
  // lines that still have a column cell keeps the work linear in the cells.
  auto columns = [&](std::size_t i) { return lines_[i].cells.size() - 1; };
  std::vector<std::size_t> active;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (columns(i) > 0) active.push_back(i);
  }
  for (std::size_t c = 0; !active.empty(); ++c) {
    for (std::size_t run = 0; run < active.size();) {
      std::size_t end = run + 1;
      while (end < active.size() && active[end] == active[end - 1] + 1) ++end;
      long width = min_width_;
      for (std::size_t k = run; k < end; ++k) {
        width = std::max(width, static_cast<long>(lines_[active[k]].cells[c].width) + padding_);
      }
      for (std::size_t k = run; k < end; ++k) {
        lines_[active[k]].cells[c].column_width = static_cast<std::size_t>(std::max(width, 0L));
      }
      run = end;
    }
    std::erase_if(active, [&](std::size_t i) { return columns(i) <= c + 1; });
  }

  for (const Line& line : lines_) {
    for (std::size_t c = 0; c < line.cells.size(); ++c) {
      const Cell& cell = line.cells[c];
      laid_out_ += cell.text;
      if (c + 1 < line.cells.size() && cell.column_width > cell.width) {
        laid_out_.append(cell.column_width - cell.width, pad_char_);
      }
    }
    if (line.ended) laid_out_ += '\n';
  }
  lines_.clear();
}

std::string TabWriter::Flush() {
  if (!pending_.empty() || !cell_.empty()) {
    EndCell();
    lines_.push_back(Line{std::move(pending_), false});
    pending_.clear();
  }
  LayOut();
  return std::exchange(laid_out_, std::string());
}

}  // namespace velk
