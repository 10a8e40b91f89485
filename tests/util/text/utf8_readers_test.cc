// Every reader of UTF-8 text meets the same tricky bytes: each must keep its
// own rule for what it cannot decode (U+FFFD in JSON, one column on screen,
// a \x escape in quoted words) and take valid sequences whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/quote.h"
#include "util/json/json.h"
#include "util/text/display_width.h"
#include "util/text/utf8.h"

namespace velk {
namespace {

struct Row {
  std::string_view text;
  std::vector<char32_t> code_points;  // utf8::Next, one call after another
  std::string_view json_quoted;       // json::AppendQuoted
  std::string_view json_read;         // the text read back from a JSON string holding it
  std::vector<std::size_t> cuts;      // CutToWidth(text, k).size() for k = 0 .. text.size()
  std::string_view quoted;            // cli::Quote
  bool backquoted;                    // cli::QuoteList puts it between back-quotes
};

constexpr char32_t x = utf8::kReplacementCharacter;

const std::vector<Row> kRows = {
    // Stray continuation bytes and leads that never start a sequence.
    {"\x80", {x}, R"("\ufffd")", "\xEF\xBF\xBD", {0, 1}, R"("\x80")", false},
    {"\xBF", {x}, R"("\ufffd")", "\xEF\xBF\xBD", {0, 1}, R"("\xbf")", false},
    {"\xFE\xFF", {x, x}, R"("\ufffd\ufffd")", "\xEF\xBF\xBD\xEF\xBF\xBD", {0, 1, 2}, R"("\xfe\xff")", false},
    {"\xF8\x88\x80\x80\x80",
     {x, x, x, x, x},
     R"("\ufffd\ufffd\ufffd\ufffd\ufffd")",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     {0, 1, 2, 3, 4, 5},
     R"("\xf8\x88\x80\x80\x80")",
     false},
    // Overlong forms, each next to the smallest value of its length.
    {"\xC0\x80", {x, x}, R"("\ufffd\ufffd")", "\xEF\xBF\xBD\xEF\xBF\xBD", {0, 1, 2}, R"("\xc0\x80")", false},
    {"\xC1\xBF", {x, x}, R"("\ufffd\ufffd")", "\xEF\xBF\xBD\xEF\xBF\xBD", {0, 1, 2}, R"("\xc1\xbf")", false},
    {"\xC2\x80", {0x80}, "\"\xC2\x80\"", "\xC2\x80", {2, 2, 2}, R"("\u0080")", true},
    {"\xDF\xBF", {0x7FF}, "\"\xDF\xBF\"", "\xDF\xBF", {0, 2, 2}, "\"\xDF\xBF\"", true},
    {"\xE0\x80\x80",
     {x, x, x},
     R"("\ufffd\ufffd\ufffd")",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     {0, 1, 2, 3},
     R"("\xe0\x80\x80")",
     false},
    {"\xE0\x9F\xBF",
     {x, x, x},
     R"("\ufffd\ufffd\ufffd")",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     {0, 1, 2, 3},
     R"("\xe0\x9f\xbf")",
     false},
    {"\xE0\xA0\x80", {0x800}, "\"\xE0\xA0\x80\"", "\xE0\xA0\x80", {0, 3, 3, 3}, "\"\xE0\xA0\x80\"", true},
    {"\xF0\x8F\xBF\xBF",
     {x, x, x, x},
     R"("\ufffd\ufffd\ufffd\ufffd")",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     {0, 1, 2, 3, 4},
     R"("\xf0\x8f\xbf\xbf")",
     false},
    {"\xF0\x90\x80\x80",
     {0x10000},
     "\"\xF0\x90\x80\x80\"",
     "\xF0\x90\x80\x80",
     {0, 4, 4, 4, 4},
     "\"\xF0\x90\x80\x80\"",
     true},
    // Surrogates and their neighbours.
    {"\xED\x9F\xBF", {0xD7FF}, "\"\xED\x9F\xBF\"", "\xED\x9F\xBF", {0, 3, 3, 3}, "\"\xED\x9F\xBF\"", true},
    {"\xED\xA0\x80",
     {x, x, x},
     R"("\ufffd\ufffd\ufffd")",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     {0, 1, 2, 3},
     R"("\xed\xa0\x80")",
     false},
    {"\xED\xBF\xBF",
     {x, x, x},
     R"("\ufffd\ufffd\ufffd")",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     {0, 1, 2, 3},
     R"("\xed\xbf\xbf")",
     false},
    {"\xEE\x80\x80", {0xE000}, "\"\xEE\x80\x80\"", "\xEE\x80\x80", {0, 3, 3, 3}, "\"\xEE\x80\x80\"", true},
    // The top of the range and past it.
    {"\xF4\x8F\xBF\xBF",
     {0x10FFFF},
     "\"\xF4\x8F\xBF\xBF\"",
     "\xF4\x8F\xBF\xBF",
     {0, 4, 4, 4, 4},
     "\"\xF4\x8F\xBF\xBF\"",
     true},
    {"\xF4\x90\x80\x80",
     {x, x, x, x},
     R"("\ufffd\ufffd\ufffd\ufffd")",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     {0, 1, 2, 3, 4},
     R"("\xf4\x90\x80\x80")",
     false},
    {"\xF5\x80\x80\x80",
     {x, x, x, x},
     R"("\ufffd\ufffd\ufffd\ufffd")",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     {0, 1, 2, 3, 4},
     R"("\xf5\x80\x80\x80")",
     false},
    {"\xF7\xBF\xBF\xBF",
     {x, x, x, x},
     R"("\ufffd\ufffd\ufffd\ufffd")",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     {0, 1, 2, 3, 4},
     R"("\xf7\xbf\xbf\xbf")",
     false},
    // Cut short, at the end or by a byte that is no continuation.
    {"\xC3", {x}, R"("\ufffd")", "\xEF\xBF\xBD", {0, 1}, R"("\xc3")", false},
    {"\xE8\x8A", {x, x}, R"("\ufffd\ufffd")", "\xEF\xBF\xBD\xEF\xBF\xBD", {0, 1, 2}, R"("\xe8\x8a")", false},
    {"\xED\xA0", {x, x}, R"("\ufffd\ufffd")", "\xEF\xBF\xBD\xEF\xBF\xBD", {0, 1, 2}, R"("\xed\xa0")", false},
    {"\xF0\x9F\x98",
     {x, x, x},
     R"("\ufffd\ufffd\ufffd")",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     {0, 1, 2, 3},
     R"("\xf0\x9f\x98")",
     false},
    {"\xE8\x8A"
     "a",
     {x, x, 'a'},
     R"("\ufffd\ufffda")",
     "\xEF\xBF\xBD\xEF\xBF\xBD"
     "a",
     {0, 1, 2, 3},
     R"("\xe8\x8aa")",
     false},
    {"\xC3\xC3\xA9",
     {x, 0xE9},
     "\"\\ufffd\xC3\xA9\"",
     "\xEF\xBF\xBD\xC3\xA9",
     {0, 1, 3, 3},
     "\"\\xc3\xC3\xA9\"",
     false},
    // Valid characters that some readers treat apart; a real U+FFFD is no
    // invalid byte.
    {"\xEF\xBF\xBD", {0xFFFD}, "\"\xEF\xBF\xBD\"", "\xEF\xBF\xBD", {0, 3, 3, 3}, "\"\xEF\xBF\xBD\"", true},
    {"\xEF\xBF\xBF", {0xFFFF}, "\"\xEF\xBF\xBF\"", "\xEF\xBF\xBF", {0, 3, 3, 3}, R"("\uffff")", true},
    {"\xEF\xBB\xBF", {0xFEFF}, "\"\xEF\xBB\xBF\"", "\xEF\xBB\xBF", {3, 3, 3, 3}, R"("\ufeff")", false},
    {"\xE2\x80\xA8", {0x2028}, R"("\u2028")", "\xE2\x80\xA8", {0, 3, 3, 3}, R"("\u2028")", true},
    {"\xCC\x81", {0x301}, "\"\xCC\x81\"", "\xCC\x81", {2, 2, 2}, "\"\xCC\x81\"", true},
    {"\xE4\xB8\xAD", {0x4E2D}, "\"\xE4\xB8\xAD\"", "\xE4\xB8\xAD", {0, 0, 3, 3}, "\"\xE4\xB8\xAD\"", true},
    {"\xF0\x9F\x98\x80",
     {0x1F600},
     "\"\xF0\x9F\x98\x80\"",
     "\xF0\x9F\x98\x80",
     {0, 0, 4, 4, 4},
     "\"\xF0\x9F\x98\x80\"",
     true},
};

TEST(Utf8Readers, EachKeepsItsRuleForTrickyBytes) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(cli::Quote(row.text));
    const std::string text(row.text);

    std::vector<char32_t> code_points;
    for (std::size_t pos = 0; pos < text.size();) code_points.push_back(utf8::Next(text, pos));
    EXPECT_EQ(code_points, row.code_points);

    std::string quoted;
    json::AppendQuoted(quoted, text);
    EXPECT_EQ(quoted, row.json_quoted);
    auto read = json::Parse("\"" + text + "\"");
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(read->get<std::string>(), row.json_read);

    std::vector<std::size_t> cuts;
    for (std::size_t k = 0; k <= text.size(); ++k) cuts.push_back(CutToWidth(text, static_cast<int>(k)).size());
    EXPECT_EQ(cuts, row.cuts);

    EXPECT_EQ(cli::Quote(text), row.quoted);
    EXPECT_EQ(cli::QuoteList({text}), row.backquoted ? "[`" + text + "`]" : "[" + std::string(row.quoted) + "]");
  }
}

}  // namespace
}  // namespace velk
