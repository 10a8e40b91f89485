// A column writer for tab-separated text: cells ended by a tab (or vertical
// tab) line up in columns; the text after a line's last tab is its last cell,
// which belongs to no column and is never padded.
//
// A column is as wide as its widest cell in code points (on purpose not
// util/text/display_width.h's measure: see there) plus the padding, taken over
// each run of consecutive lines that have a cell in it, so a line with fewer
// cells splits the runs of the columns it lacks. A line feed ends a line; a
// form feed ends it too and also starts a fresh layout, as does a line that
// holds no tab at all.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::cli {

class TabWriter {
 public:
  // min_width: the least width of a column, padding included.
  TabWriter(int min_width, int padding, char pad_char);

  // Takes more text; nothing is produced until Flush.
  void Write(std::string_view text);

  // Lays out everything written so far, including an unfinished last line
  // (written without a line feed), and hands it to out in pieces of about
  // kPieceBytes, the last one shorter. The writer is then empty.
  void Flush(const std::function<void(std::string_view)>& out);

  // The same, as one text.
  std::string Flush();

  static constexpr std::size_t kPieceBytes = 256 * 1024;
  static constexpr std::size_t kBlockBytes = 64 * 1024;

 private:
  void EndCell();
  void EndLine(char end);
  // Ends the open runs of the columns from `from` on.
  void CloseRuns(std::size_t from);

  int min_width_;
  int padding_;
  char pad_char_;
  // The text held until the flush, as written but for the separators: a tab
  // after each column cell, a line feed or form feed after each line. It is
  // kept in blocks of whole lines, so that growing never copies it all.
  std::vector<std::string> held_;
  std::size_t cell_start_ = 0;    // where the cell being written starts in held_.back()
  std::size_t line_columns_ = 0;  // column cells ended in the line being written
  // Per column: the width of its run still open, and those of its runs
  // already ended, in order. Widths are known as the lines come, so that
  // only the text itself is held.
  std::vector<std::optional<long>> open_;
  std::vector<std::vector<long>> ended_;
};

}  // namespace velk::cli
