/*
 * Turns command-line words into typed flag values. ParseFlags separates positional words from long
 * flags (--name, --name=value) and grouped one-letter flags (-abc, -ovalue, -o=value). It hands
 * each value text to SetFlag, which converts it by the flag's kind with ParseInt or ParseBool and
 * writes through the flag's pointer. Parsing stops at the first error, and flags set before it
 * keep their values.
 */
#include "cli/flags.h"

#include <limits>

#include "cli/quote.h"
#include "util/text/ascii.h"

namespace velk::cli {
namespace {

std::string SyntaxError(std::string_view text) { return "parsing " + Quote(text) + ": invalid syntax"; }

std::string RangeError(std::string_view text) { return "parsing " + Quote(text) + ": value out of range"; }

// Underscores only between digits, or between a base prefix and a digit.
bool UnderscoresOk(std::string_view s, bool has_prefix, int base) {
  // With a prefix the walk starts after it as if a digit had been seen, so "0x_1f" passes. "_1"
  // fails at the start, "1__2" at the second underscore and "12_" at the end.
  char saw = has_prefix ? '0' : '^';  // ^ start, 0 digit, _ underscore, ! other
  for (std::size_t i = has_prefix ? 2 : 0; i < s.size(); ++i) {
    // For bases 8 and 2, digits up to 9 still count here, so "0o9" passes this check and is
    // rejected later by the digit loop in ParseInt.
    if (int d = HexDigitValue(s[i]); d >= 0 && d < (base == 16 ? 16 : 10)) {
      saw = '0';
    } else if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
    } else {
      if (saw == '_') return false;
      saw = '!';
    }
  }
  return saw != '_';
}

std::string FlagDisplay(const Flag& flag) {
  if (flag.shorthand == 0) return "--" + flag.name;
  return std::string("-") + flag.shorthand + ", --" + flag.name;
}

}  // namespace

Result<std::int64_t> ParseInt(std::string_view text) {
  std::string_view s = text;
  // Empty text, and a lone sign after it, are syntax errors.
  if (s.empty()) return Fail(SyntaxError(text));
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return Fail(SyntaxError(text));
  int base = 10;
  bool prefix = false;
  std::size_t start = 0;
  // A prefix needs at least three characters. "0x" alone falls to the octal branch and fails on
  // the x.
  if (s[0] == '0') {
    if (s.size() >= 3 && AsciiLower(s[1]) == 'x') {
      base = 16, prefix = true, start = 2;
    } else if (s.size() >= 3 && AsciiLower(s[1]) == 'o') {
      base = 8, prefix = true, start = 2;
    } else if (s.size() >= 3 && AsciiLower(s[1]) == 'b') {
      base = 2, prefix = true, start = 2;
    } else if (s.size() >= 2) {
      // A leading zero followed by more characters means octal without a prefix: "017" gives 15,
      // while a lone "0" stays decimal.
      base = 8, start = 1;
    }
  }
  if (!UnderscoresOk(s, prefix, base)) return Fail(SyntaxError(text));
  // The negative limit is one larger, so "-9223372036854775808" parses to the int64 minimum.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t value = 0;
  bool any_digit = false, overflow = false;
  for (std::size_t i = start; i < s.size(); ++i) {
    if (s[i] == '_') continue;
    int d = HexDigitValue(s[i]);
    if (d < 0 || d >= base) return Fail(SyntaxError(text));
    any_digit = true;
    // After overflow the scan continues, so a bad digit later in the text is reported as a syntax
    // error instead of a range error.
    if (overflow) continue;
    // This checks overflow before multiplying, because value*base+d <= limit exactly when value <=
    // (limit-d)/base in floor division. With base 10 and value 922337203685477580, d=7 fits and
    // gives the maximum 9223372036854775807, but d=8 sets overflow.
    if (value > (limit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) {
      overflow = true;
      continue;
    }
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  if (!any_digit && start != 1) return Fail(SyntaxError(text));
  if (overflow) return Fail(RangeError(text));
  // The magnitude 2^63 is mapped straight to the minimum, because casting it to int64 before
  // negating would overflow.
  if (negative)
    return value == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                             : -static_cast<std::int64_t>(value);
  return static_cast<std::int64_t>(value);
}

Result<bool> ParseBool(std::string_view text) {
  // Matches are exact, so "tRUE", "yes" or " true" are syntax errors.
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == f) return false;
  }
  return Fail(SyntaxError(text));
}

Status SetFlag(Flag& flag, std::string_view value) {
  auto invalid = [&](const Error& cause) {
    // The message names the value, the flag as "-x, --name" or "--name", and the conversion's
    // cause.
    return Fail("invalid argument " + Quote(value) + " for " + Quote(FlagDisplay(flag)) + " flag: " + cause.text);
  };
  switch (flag.kind) {
    case FlagKind::kText: *flag.text = std::string(value); break;
    case FlagKind::kInt: {
      auto n = ParseInt(value);
      if (!n) return invalid(n.error());
      *flag.integer = *n;
      break;
    }
    case FlagKind::kBool: {
      auto b = ParseBool(value);
      if (!b) return invalid(b.error());
      *flag.boolean = *b;
      break;
    }
  }
  return {};
}

Result<std::vector<std::string>> ParseFlags(FlagSet& flags, const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // A lone "-" and any undashed word are positional, and they may be mixed freely with flags.
    if (word.size() < 2 || word[0] != '-') {
      positional.push_back(word);
      continue;
    }
    // "--" ends flag parsing; every later word is positional, dashed or not.
    if (word == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    bool has_next = i + 1 < args.size();
    if (word[1] == '-') {
      std::string_view rest = std::string_view(word).substr(2);
      // The rest is never empty here, since "--" was handled above. "---x" and "--=x" are
      // rejected.
      if (rest[0] == '-' || rest[0] == '=') return Fail("bad flag syntax: " + word);
      std::size_t eq = rest.find('=');
      std::string_view name = rest.substr(0, eq);
      Flag* flag = flags.Lookup(name);
      if (flag == nullptr) return Fail("unknown flag: --" + std::string(name));
      std::string value;
      if (eq != std::string_view::npos) {
        value = std::string(rest.substr(eq + 1));
      } else if (!flag->TakesValue()) {
        value = "true";
      } else if (has_next) {
        // The next word is consumed even if it starts with a dash: "--model -x" sets model to
        // "-x".
        value = args[++i];
      } else {
        return Fail("flag needs an argument: " + word);
      }
      if (auto s = SetFlag(*flag, value); !s) return Fail(s.error());
      continue;
    }
    // A group of one-letter flags after one dash.
    std::string_view group = std::string_view(word).substr(1);
    // Letters that take no value are set to "true" and the scan moves on. The first letter that
    // takes a value consumes the rest of the group or the next word: "-vm yolo" sets v and gives m
    // "yolo", and "-myolo" gives m "yolo".
    for (std::size_t k = 0; k < group.size(); ++k) {
      unsigned char letter = static_cast<unsigned char>(group[k]);
      Flag* flag = flags.LookupShort(static_cast<char>(letter));
      if (flag == nullptr) {
        return Fail("unknown shorthand flag: " + QuoteChar(letter) + " in -" + std::string(group));
      }
      std::string_view after = group.substr(k + 1);
      std::string value;
      bool consumed_rest = true;
      // Only "=" followed by at least one character acts as a separator. After a value-taking
      // letter, "-m=" gives the value "=" itself.
      if (after.size() > 1 && after[0] == '=') {
        value = std::string(after.substr(1));
      } else if (!flag->TakesValue()) {
        value = "true";
        consumed_rest = false;
      } else if (!after.empty()) {
        value = std::string(after);
      } else if (has_next) {
        value = args[++i];
      } else {
        return Fail("flag needs an argument: " + QuoteChar(letter) + " in -" + std::string(group));
      }
      if (auto s = SetFlag(*flag, value); !s) return Fail(s.error());
      if (consumed_rest) break;
    }
  }
  return positional;
}

}  // namespace velk::cli
