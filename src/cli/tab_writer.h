// A column writer for tab-separated text: cells ended by a tab (or vertical
// tab) line up in columns; the text after a line's last tab is its last cell,
// which belongs to no column and is never padded.
//
// A column is as wide as its widest cell (in code points) plus the padding,
// taken over each run of consecutive lines that have a cell in it, so a line
// with fewer cells splits the runs of the columns it lacks. A line feed ends
// a line; a form feed ends it too and also starts a fresh layout, as does a
// line that holds no tab at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

class TabWriter {
 public:
  // min_width: the least width of a column, padding included.
  TabWriter(int min_width, int padding, char pad_char);

  // Takes more text; nothing is produced until Flush.
  void Write(std::string_view text);

  // Lays out everything written so far, including an unfinished last line
  // (written without a line feed), and returns it. The writer is then empty.
  std::string Flush();

 private:
  struct Cell {
    std::string text;
    std::size_t width = 0;         // code points of text
    std::size_t column_width = 0;  // set by the layout; unused for the last cell
  };
  struct Line {
    std::vector<Cell> cells;  // never empty; the last one belongs to no column
    bool ended = true;        // false only for an unfinished last line
  };

  void EndCell();
  void EndLine(bool form_feed);
  // Lays out the held lines into laid_out_ and forgets them.
  void LayOut();

  int min_width_;
  int padding_;
  char pad_char_;
  std::string cell_;           // the cell being written
  std::vector<Cell> pending_;  // the ended cells of the line being written
  std::vector<Line> lines_;    // ended lines not yet laid out
  std::string laid_out_;       // output waiting for Flush
};

}  // namespace velk
