// Quoting of user-typed words inside the parser's messages: a text between
// double quotes with backslash escapes, a single byte between single quotes,
// and a word list in back-quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velk::cli {

// "text": \" and \\ escaped, control and non-printable characters and bytes
// that are not UTF-8 written as escapes.
std::string Quote(std::string_view text);

// 'c' for one byte, read as the character of that code.
std::string QuoteChar(unsigned char c);

// [`a` `b`]; a word that cannot stand between back-quotes is double-quoted.
std::string QuoteList(const std::vector<std::string>& words);

}  // namespace velk::cli
