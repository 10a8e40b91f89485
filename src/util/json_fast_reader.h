// A quick reader for well-formed JSON that hands a handler the very events
// the JSON library's parser would, several times faster. It gives up at
// anything out of the ordinary (an error, a byte-order mark, a number a
// double cannot hold as such), leaving that text to the library's parser,
// which also words the error.
#pragma once

#include <string_view>

#include "util/json.h"

namespace velk::json::detail {

// Expects text already mended as Parse mends it (valid UTF-8 throughout).
// False: the text is left to the library's parser, and whatever the
// handler received so far is to be thrown away.
bool ReadFast(std::string_view text, nlohmann::json_sax<Value>& sax);

}  // namespace velk::json::detail
