#include "cli/tab_writer.h"

#include <algorithm>
#include <utility>

#include "util/text/utf8.h"

namespace velk::cli {

TabWriter::TabWriter(int min_width, int padding, char pad_char)
    : min_width_(min_width), padding_(padding), pad_char_(pad_char) {}

void TabWriter::Write(std::string_view text) {
  auto special = [](char c) { return c == '\t' || c == '\v' || c == '\n' || c == '\f'; };
  if (held_.empty()) held_.emplace_back().reserve(kBlockBytes);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = i;
    while (end < text.size() && !special(text[end])) ++end;
    held_.back().append(text, i, end - i);
    if (end == text.size()) break;
    char c = text[end];
    if (c == '\t' || c == '\v') {
      EndCell();
    } else {
      EndLine(c);
    }
    i = end + 1;
  }
}

void TabWriter::EndCell() {
  std::string& block = held_.back();
  long width = static_cast<long>(utf8::CountCodePoints(std::string_view(block).substr(cell_start_))) + padding_;
  std::size_t column = line_columns_++;
  if (open_.size() <= column) {
    open_.resize(column + 1);
    ended_.resize(column + 1);
  }
  std::optional<long>& run = open_[column];
  run = std::max(run.value_or(min_width_), width);
  block += '\t';
  cell_start_ = block.size();
}

void TabWriter::EndLine(char end) {
  // The columns this line lacks end their runs here; a form feed ends all.
  CloseRuns(end == '\f' ? 0 : line_columns_);
  held_.back() += end;
  line_columns_ = 0;
  cell_start_ = held_.back().size();
  if (cell_start_ >= kBlockBytes) {
    held_.emplace_back().reserve(kBlockBytes);
    cell_start_ = 0;
  }
}

void TabWriter::CloseRuns(std::size_t from) {
  for (std::size_t c = from; c < open_.size(); ++c) {
    if (open_[c]) ended_[c].push_back(*std::exchange(open_[c], std::nullopt));
  }
}

void TabWriter::Flush(const std::function<void(std::string_view)>& out) {
  CloseRuns(0);
  std::string piece;
  piece.reserve(held_.size() > 1 ? kPieceBytes + kBlockBytes : kBlockBytes);
  std::vector<std::size_t> next_run(ended_.size(), 0);
  std::vector<std::size_t> widths(ended_.size(), 0);
  std::size_t previous_columns = 0;  // of the line before; 0 after a form feed

  // Lays out one line, its end excluded, and gives its number of column cells.
  auto lay_out = [&](std::string_view line) {
    std::size_t column = 0;
    for (std::size_t start = 0;; ++column) {
      std::size_t tab = line.find('\t', start);
      std::string_view cell = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
      piece += cell;
      if (tab == std::string_view::npos) return column;
      // The first line of a run takes the run's width.
      if (column >= previous_columns) {
        widths[column] = static_cast<std::size_t>(std::max(ended_[column][next_run[column]++], 0L));
      }
      std::size_t width = utf8::CountCodePoints(cell);
      if (widths[column] > width) piece.append(widths[column] - width, pad_char_);
      start = tab + 1;
    }
  };

  // Blocks hold whole lines; what follows the last line end is an
  // unfinished last line, laid out without a line feed.
  for (std::string_view block : held_) {
    for (std::size_t start = 0; start < block.size();) {
      std::size_t end = block.find_first_of("\n\f", start);
      std::size_t columns = lay_out(block.substr(start, end == std::string_view::npos ? end : end - start));
      if (end == std::string_view::npos) break;
      piece += '\n';
      previous_columns = block[end] == '\f' ? 0 : columns;
      start = end + 1;
      if (piece.size() >= kPieceBytes) {
        out(piece);
        piece.clear();
      }
    }
  }
  if (!piece.empty()) out(piece);
  *this = TabWriter(min_width_, padding_, pad_char_);
}

std::string TabWriter::Flush() {
  std::string all;
  Flush([&](std::string_view piece) { all += piece; });
  return all;
}

}  // namespace velk::cli
