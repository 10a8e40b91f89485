/*
 * Checks the quoting helpers: Quote double-quotes text and escapes all but printable UTF-8,
 * QuoteChar single-quotes one character, and QuoteList brackets words in backquotes, or in double
 * quotes when a word holds a backquote or a line feed.
 */
#include "cli/quote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::cli {
namespace {

TEST(Quote, EscapesAllButPrintableUtf8) {
  EXPECT_EQ(Quote(""), "\"\"");
  EXPECT_EQ(Quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(Quote("\t\n\r\a\b\f\v\x01\x7f"), "\"\\t\\n\\r\\a\\b\\f\\v\\x01\\x7f\"");
  EXPECT_EQ(Quote("h\xc3\xa9!"), "\"h\xc3\xa9!\"");
  // Neither byte forms valid UTF-8 here, so each is escaped on its own as a \x pair.
  EXPECT_EQ(Quote("\xff\xc3"), "\"\\xff\\xc3\"");
  EXPECT_EQ(Quote("\xc2\x85"), "\"\\u0085\"");
  EXPECT_EQ(Quote("it's"), "\"it's\"");
}

TEST(Quote, CharsInSingleQuotesListWordsInBackquotesWherePossible) {
  EXPECT_EQ(QuoteChar('x'), "'x'");
  EXPECT_EQ(QuoteChar('\''), "'\\''");
  EXPECT_EQ(QuoteChar('"'), "'\"'");
  EXPECT_EQ(QuoteChar('\n'), "'\\n'");
  EXPECT_EQ(QuoteChar(0xe9), "'\xc3\xa9'");
  EXPECT_EQ(QuoteList({}), "[]");
  EXPECT_EQ(QuoteList({"nope"}), "[`nope`]");
  EXPECT_EQ(QuoteList({"a b", "", "x\ty"}), "[`a b` `` `x\ty`]");
  EXPECT_EQ(QuoteList({"a`b", "n\n"}), "[\"a`b\" \"n\\n\"]");
}

}  // namespace
}  // namespace velk::cli
