/*
 * Checks the flag layer directly: the integer forms ParseInt accepts and its two error texts, the
 * fixed spellings ParseBool accepts, and ParseFlags over a FlagSet bound to plain variables.
 * MakeFlags registers six flags onto one Values struct. Each syntax case builds a fresh Values and
 * a fresh FlagSet, then compares every bound field and the returned positional words. When an
 * error is expected, only its text is compared.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velk::cli {
namespace {

struct IntCase {
  std::string text;
  std::optional<std::int64_t> want;  // nullopt: an error
};

TEST(ParseInt, ReadsSignsBasePrefixesAndUnderscores) {
  // Rules traced from the rows: one optional sign, and the prefixes 0x, 0b and 0o in either case.
  // A bare leading 0 means octal, so 017 is 15 and 08 fails. Underscores may only separate digits
  // or follow a prefix, so `_1`, `1_`, `1__0` and `0x_` all fail. The range is exactly int64, with
  // INT64_MIN accepted. Spaces, fractions and a doubled sign are all rejected.
  const IntCase cases[] = {
      {"0", 0},
      {"42", 42},
      {"-5", -5},
      {"+7", 7},
      {"0x10", 16},
      {"0X1f", 31},
      {"-0x10", -16},
      {"0b101", 5},
      {"0B11", 3},
      {"0o17", 15},
      {"0O17", 15},
      {"017", 15},
      {"0_17", 15},
      {"1_000", 1000},
      {"0x_1f", 31},
      {"0xaBcD", 0xABCD},
      {"0b_1_0", 2},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"0x7fffffffffffffff", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {"08", std::nullopt},
      {"0x", std::nullopt},
      {"0x1g", std::nullopt},
      {"0b2", std::nullopt},
      {"0o8", std::nullopt},
      {"_1", std::nullopt},
      {"1_", std::nullopt},
      {"1__0", std::nullopt},
      {"0x_", std::nullopt},
      {" 1", std::nullopt},
      {"1.5", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = ParseInt(c.text);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().text;
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      // *got is streamed only when this expectation fails, which is exactly when got does hold a
      // value.
      EXPECT_FALSE(got.has_value()) << c.text << " gave " << *got;
    }
  }
}

TEST(ParseInt, BadSyntaxAndOverflowTexts) {
  // Both errors start with `parsing "<text>": `, and ParseFlags quotes this text in full inside
  // its invalid-argument message.
  EXPECT_EQ(ParseInt("abc").error().text, "parsing \"abc\": invalid syntax");
  EXPECT_EQ(ParseInt("9223372036854775808").error().text, "parsing \"9223372036854775808\": value out of range");
}

TEST(ParseBool, AcceptsOnlyTheTwelveSpellings) {
  // Exactly twelve spellings are accepted; mixed case such as tRUE, yes, on, 2, empty text and
  // padded text are all rejected.
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(ParseBool(t), true) << t;
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) EXPECT_EQ(ParseBool(f), false) << f;
  for (const char* bad : {"", "yes", "tRUE", "2", "on", " true"}) EXPECT_FALSE(ParseBool(bad).has_value()) << bad;
}

// A flag set like the node command's: texts, an integer, booleans.
struct Values {
  std::string host, key;
  std::int64_t type = 0;
  bool del = false, enable = false, list = false;
};

// key has no parameter and stays empty, so every row expects nothing to be stored through --key or
// -k.
Values V(std::string host, std::int64_t type, bool del, bool enable, bool list) {
  Values v;
  v.host = std::move(host);
  v.type = type;
  v.del = del;
  v.enable = enable;
  v.list = list;
  return v;
}

// The returned set is given pointers into v, so v must outlive it. The type flag's default of 1 is
// what every successful row expects unless -t or --type is given.
FlagSet MakeFlags(Values& v) {
  FlagSet f;
  f.String(&v.host, "host", 'u', "", "host");
  f.String(&v.key, "key", 'k', "", "key");
  f.Int(&v.type, "type", 't', 1, "type");
  f.Bool(&v.del, "delete", 'd', false, "delete");
  f.Bool(&v.enable, "enable", 'e', false, "enable");
  f.Bool(&v.list, "list", 'l', false, "list");
  return f;
}

struct SyntaxCase {
  std::vector<std::string> args;
  std::string want_error;  // empty: success
  Values want;
  std::vector<std::string> want_positional;
};

TEST(ParseFlags, LongShortAttachedAndGroupedForms) {
  // Long form: the value is the next word even if it starts with a dash, or the text after the
  // first `=`, which may be empty. Short form: the value is the rest of the group or the next
  // word, and `=` is dropped only when text follows it, so `-u=` stores "=". A boolean takes a
  // value only through `=`, so `--enable false` leaves "false" positional. The last occurrence of
  // a flag wins. Odd shorthand letters are escaped in errors.
  const SyntaxCase cases[] = {
      {{}, "", V("", 1, false, false, false), {}},
      {{"--host", "h1"}, "", V("h1", 1, false, false, false), {}},
      {{"--host=h1"}, "", V("h1", 1, false, false, false), {}},
      {{"--host="}, "", V("", 1, false, false, false), {}},
      {{"--host=a=b"}, "", V("a=b", 1, false, false, false), {}},
      {{"--host", "-k"}, "", V("-k", 1, false, false, false), {}},
      {{"-u", "h1"}, "", V("h1", 1, false, false, false), {}},
      {{"-uh1"}, "", V("h1", 1, false, false, false), {}},
      {{"-u=h1"}, "", V("h1", 1, false, false, false), {}},
      {{"-u="}, "", V("=", 1, false, false, false), {}},
      {{"-u", "--list"}, "", V("--list", 1, false, false, false), {}},
      {{"-u", ""}, "", V("", 1, false, false, false), {}},
      {{"-de"}, "", V("", 1, true, true, false), {}},
      {{"-deuh1"}, "", V("h1", 1, true, true, false), {}},
      {{"-du", "h1"}, "", V("h1", 1, true, false, false), {}},
      {{"-dl=x"},
       "invalid argument \"x\" for \"-l, --list\" flag: parsing \"x\": invalid syntax",
       V("", 0, false, false, false),
       {}},
      {{"-e=false"}, "", V("", 1, false, false, false), {}},
      {{"-e=0", "-d=T"}, "", V("", 1, true, false, false), {}},
      {{"--enable=False"}, "", V("", 1, false, false, false), {}},
      {{"--enable", "false"}, "", V("", 1, false, true, false), {"false"}},
      {{"--enable=yes"},
       "invalid argument \"yes\" for \"-e, --enable\" flag: parsing \"yes\": invalid syntax",
       V("", 0, false, false, false),
       {}},
      {{"--enable="},
       "invalid argument \"\" for \"-e, --enable\" flag: parsing \"\": invalid syntax",
       V("", 0, false, false, false),
       {}},
      {{"-e="}, "unknown shorthand flag: '=' in -e=", V("", 0, false, false, false), {}},
      {{"--type", "0x10"}, "", V("", 16, false, false, false), {}},
      {{"-t", "0b101"}, "", V("", 5, false, false, false), {}},
      {{"-t0o17"}, "", V("", 15, false, false, false), {}},
      {{"--type=017"}, "", V("", 15, false, false, false), {}},
      {{"--type=-5"}, "", V("", -5, false, false, false), {}},
      {{"-t", "-5"}, "", V("", -5, false, false, false), {}},
      {{"--type=1_000"}, "", V("", 1000, false, false, false), {}},
      {{"--type=abc"},
       "invalid argument \"abc\" for \"-t, --type\" flag: parsing \"abc\": invalid syntax",
       V("", 0, false, false, false),
       {}},
      {{"--type=9223372036854775808"},
       "invalid argument \"9223372036854775808\" for \"-t, --type\" flag: parsing \"9223372036854775808\": value out "
       "of range",
       {},
       {}},
      {{"--type", "3", "-t", "4"}, "", V("", 4, false, false, false), {}},
      {{"-u", "a", "--host=b"}, "", V("b", 1, false, false, false), {}},
      {{"a", "-d", "b", "--", "-e", "--host"}, "", V("", 1, true, false, false), {"a", "b", "-e", "--host"}},
      {{"-", "-d"}, "", V("", 1, true, false, false), {"-"}},
      {{"", "x"}, "", V("", 1, false, false, false), {"", "x"}},
      {{"--nope"}, "unknown flag: --nope", V("", 0, false, false, false), {}},
      {{"--nope=3"}, "unknown flag: --nope", V("", 0, false, false, false), {}},
      {{"-x"}, "unknown shorthand flag: 'x' in -x", V("", 0, false, false, false), {}},
      {{"-dx"}, "unknown shorthand flag: 'x' in -dx", V("", 0, false, false, false), {}},
      {{"--host"}, "flag needs an argument: --host", V("", 0, false, false, false), {}},
      {{"-u"}, "flag needs an argument: 'u' in -u", V("", 0, false, false, false), {}},
      {{"-du"}, "flag needs an argument: 'u' in -du", V("", 0, false, false, false), {}},
      {{"---x"}, "bad flag syntax: ---x", V("", 0, false, false, false), {}},
      {{"--=x"}, "bad flag syntax: --=x", V("", 0, false, false, false), {}},
      {{"-\xff"}, "unknown shorthand flag: '\xc3\xbf' in -\xff", V("", 0, false, false, false), {}},
      {{"-\n"}, "unknown shorthand flag: '\\n' in -\n", V("", 0, false, false, false), {}},
      {{"-'"}, "unknown shorthand flag: '\\'' in -'", V("", 0, false, false, false), {}},
  };
  for (const auto& c : cases) {
    Values v;
    FlagSet flags = MakeFlags(v);
    // On success the result is the list of words left as positionals, kept in their original
    // order.
    auto got = ParseFlags(flags, c.args);
    std::string label = ::testing::PrintToString(c.args);
    // The want values of error rows are never compared; only the error text is checked.
    if (!c.want_error.empty()) {
      ASSERT_FALSE(got.has_value()) << label;
      EXPECT_EQ(got.error().text, c.want_error) << label;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << label << ": " << got.error().text;
    EXPECT_EQ(*got, c.want_positional) << label;
    EXPECT_EQ(v.host, c.want.host) << label;
    EXPECT_EQ(v.key, c.want.key) << label;
    EXPECT_EQ(v.type, c.want.type) << label;
    EXPECT_EQ(v.del, c.want.del) << label;
    EXPECT_EQ(v.enable, c.want.enable) << label;
    EXPECT_EQ(v.list, c.want.list) << label;
  }
}

TEST(ParseFlags, RegistrationStoresDefaultsAndOnlyGivenFlagsChangeThem) {
  std::string text = "stale";
  std::int64_t number = 9;
  FlagSet flags;
  // Registration writes the default over whatever the variable held, as "stale" becoming "dflt"
  // shows.
  flags.String(&text, "name", 'n', "dflt", "");
  // A short letter of 0 registers count with a long form only.
  flags.Int(&number, "count", 0, 3, "");
  EXPECT_EQ(text, "dflt");
  EXPECT_EQ(number, 3);
  ASSERT_TRUE(ParseFlags(flags, {"--count", "7"}).has_value());
  // Only --count was given, so text keeps the value its registration wrote.
  EXPECT_EQ(text, "dflt");
  EXPECT_EQ(number, 7);
}

TEST(ParseFlags, FlagWithoutShortFormIsNamedByLongFormInErrors) {
  std::int64_t number = 0;
  FlagSet flags;
  flags.Int(&number, "count", 0, 0, "");
  auto got = ParseFlags(flags, {"--count=x"});
  ASSERT_FALSE(got.has_value());
  // With no short form the flag is named as "--count" alone, where flags with both forms read like
  // "-t, --type".
  EXPECT_EQ(got.error().text, "invalid argument \"x\" for \"--count\" flag: parsing \"x\": invalid syntax");
}

}  // namespace
}  // namespace velk::cli
