// Suggestions for a mistyped command name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace velk::cli {

// Edit distance over bytes (insert, delete, replace cost 1 each).
std::size_t Levenshtein(std::string_view a, std::string_view b);

// Names of parent's available commands (never `help`) within distance 2 of
// the typed word or starting with it, both lower-cased; attachment order.
std::vector<std::string> SuggestionsFor(const Command& parent, std::string_view typed);

// The text appended to the unknown-command error: "" or the
// "\n\nDid you mean this?\n" block.
std::string SuggestionBlock(const Command& parent, std::string_view typed);

}  // namespace velk::cli
