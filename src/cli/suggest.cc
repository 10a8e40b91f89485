/*
 * Proposes commands for a mistyped word: each available command but help is compared lower-cased,
 * by edit distance and by prefix, and the names kept make the block added to the unknown-command
 * error.
 */
#include "cli/suggest.h"

#include <algorithm>

#include "util/text/ascii.h"

namespace velk::cli {
namespace {

constexpr std::size_t kMaxDistance = 2;

}  // namespace

// Keeps one row of the distance table; diagonal carries the previous row's value at j-1. E.g.
// "lsit" against "list" is 2, two replacements.
std::size_t Levenshtein(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string> SuggestionsFor(const Command& parent, std::string_view typed) {
  std::string word = AsciiLower(typed);
  std::vector<std::string> out;
  for (const Command* c : parent.Commands()) {
    if (!c->IsAvailable() || c->Name() == "help") continue;
    std::string name = AsciiLower(c->Name());
    // A prefix matches at any distance: "l" is 3 from "list" but kept. An empty word is a prefix
    // of every name, so all are suggested.
    if (Levenshtein(word, name) <= kMaxDistance || name.starts_with(word)) out.push_back(c->Name());
  }
  return out;
}

std::string SuggestionBlock(const Command& parent, std::string_view typed) {
  auto names = SuggestionsFor(parent, typed);
  if (names.empty()) return "";
  std::string out = "\n\nDid you mean this?\n";
  for (const auto& n : names) out += "\t" + n + "\n";
  return out;
}

}  // namespace velk::cli
