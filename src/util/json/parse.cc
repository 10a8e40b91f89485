#include "util/json/json.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/text/ascii.h"
#include "util/text/utf8.h"

namespace velk::json {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The code unit of a "\uXXXX" escape starting at text[i], or -1.
long EscapedUnit(std::string_view text, std::size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    int h = HexDigitValue(text[i + k]);
    if (h < 0) return -1;
    unit = unit * 16 + h;
  }
  return unit;
}

bool IsHighSurrogate(long u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(long u) { return u >= 0xDC00 && u <= 0xDFFF; }

// A number too large for a double, written over with 0 (and blanks, so that
// positions stay) before parsing; the ordinal counts the numbers of the text.
struct Overflow {
  std::size_t ordinal = 0;
  std::string token;
};

bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' || c == '-';
}

// A whole JSON number, nothing before or after it.
bool IsNumberToken(std::string_view t) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.' && (++i, !digits())) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

// Whether the parser refuses a number token as too large for a double.
bool Overflows(std::string_view token) {
  // The shortest that can is "1e309".
  if (token.size() < 5 || !IsNumberToken(token)) return false;
  try {
    [[maybe_unused]] auto value = Value::parse(token);
  } catch (const nlohmann::json::out_of_range&) {
    return true;
  } catch (const nlohmann::json::exception&) {
  }
  return false;
}

// Replaces invalid UTF-8 and lone surrogate escapes with U+FFFD, so that
// such texts read as the replacement character instead of failing. With
// overflows, also writes over each number too large for a double and lists
// it there. Returns false (and leaves out untouched) when the text needs no
// change.
bool Sanitize(std::string_view text, std::string& out, std::vector<Overflow>* overflows) {
  std::size_t numbers = 0;
  bool changed = false;
  bool in_string = false;
  std::size_t copied = 0;  // text[0, copied) has been moved to out
  auto replace = [&](std::size_t from, std::size_t to, std::string_view with) {
    if (!changed) {
      out.reserve(text.size() + 16);
      changed = true;
    }
    out.append(text.substr(copied, from - copied));
    out.append(with);
    copied = to;
  };
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      utf8::Decoded seq = utf8::Decode(text, i);
      if (!seq.valid) replace(i, i + 1, kReplacement);
      i += seq.length;
      continue;
    }
    if (overflows && !in_string && (c == '-' || (c >= '0' && c <= '9'))) {
      std::size_t end = i;
      while (end < text.size() && IsWordByte(static_cast<unsigned char>(text[end]))) ++end;
      std::string_view token = text.substr(i, end - i);
      if (Overflows(token)) {
        // The same length, so the parser's offsets stay the text's.
        std::string stand_in(token.size(), ' ');
        stand_in[0] = '0';
        replace(i, end, stand_in);
        overflows->push_back({numbers, std::string(token)});
      }
      ++numbers;
      i = end;
      continue;
    }
    if (c == '"') {
      in_string = !in_string;
    } else if (in_string && c == '\\' && i + 1 < text.size()) {
      long unit = EscapedUnit(text, i);
      if (unit >= 0 && (IsHighSurrogate(unit) || IsLowSurrogate(unit))) {
        if (IsHighSurrogate(unit) && IsLowSurrogate(EscapedUnit(text, i + 6))) {
          i += 12;
        } else {
          replace(i, i + 6, "\\ufffd");
          i += 6;
        }
        continue;
      }
      i += 2;  // skips the escaped character, a quote included
      continue;
    }
    ++i;
  }
  if (changed) out.append(text.substr(copied));
  return changed;
}

Error ParseFailure(const nlohmann::json::exception& e) {
  std::string what = e.what();
  if (auto close = what.find("] "); what.starts_with("[json.exception") && close != std::string::npos) {
    what.erase(0, close + 2);
  }
  return Error{"invalid JSON: " + what};
}

// Builds the parsed value for nlohmann's event parser, one open list or
// object at a time on a stack of its own, never by recursion. The members of
// an object are gathered apart and moved into it once it is complete, with
// repeated keys found through an index: the object's own insert searches
// every earlier key. As with that insert, a repeated key keeps the place of
// its first occurrence and takes the later value.
class TreeBuilder {
 public:
  using number_integer_t = Value::number_integer_t;
  using number_unsigned_t = Value::number_unsigned_t;
  using number_float_t = Value::number_float_t;
  using string_t = Value::string_t;
  using binary_t = Value::binary_t;

  // Held at its largest from the start: a container is never moved while
  // it fills.
  // A number listed in overflows fails unless it stands inside a member of
  // a top-level object whose key ignored tells apart.
  TreeBuilder(const std::vector<Overflow>& overflows, IgnoredKey ignored) : overflows_(overflows), ignored_(ignored) {
    open_.reserve(kMaxDepth);
  }
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  // What a failed reading had built so far goes without taking memory.
  ~TreeBuilder() { Dismantle(root_); }

  bool null() { return Add(Value(nullptr)); }
  bool boolean(bool v) { return Add(Value(v)); }
  bool number_integer(number_integer_t v) { return Number() && Add(Value(v)); }
  bool number_unsigned(number_unsigned_t v) { return Number() && Add(Value(v)); }
  bool number_float(number_float_t v, const string_t&) { return Number() && Add(Value(v)); }
  bool string(string_t& v) { return Add(Value(v)); }
  bool binary(binary_t& v) { return Add(Value(v)); }

  bool start_object(std::size_t) { return Begin(true); }
  bool start_array(std::size_t) { return Begin(false); }

  bool key(string_t& k) {
    Container& top = open_.back();
    top.pending = top.Find(k);
    if (top.pending == kNone) {
      top.pending = top.members.size();
      top.members.emplace_back(k, Value());
      top.Index(top.pending);
    }
    return true;
  }

  bool end_object() {
    Container top = std::move(open_.back());
    open_.pop_back();
    Value object(Value::value_t::object);
    object.get_ref<Value::object_t&>() =
        Value::object_t(std::make_move_iterator(top.members.begin()), std::make_move_iterator(top.members.end()));
    return Add(std::move(object));
  }

  bool end_array() {
    Container top = std::move(open_.back());
    open_.pop_back();
    Value array(Value::value_t::array);
    array.get_ref<Value::array_t&>() = std::move(top.items);
    return Add(std::move(array));
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
    failure_ = ParseFailure(e);
    return false;
  }

  Value Take() { return std::move(root_); }
  const Error& failure() const { return failure_; }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Below this many members a repeated key is looked for one by one.
  static constexpr std::size_t kIndexFrom = 16;

  struct Container {
    bool object = false;
    std::vector<Value> items;                                 // a list's
    std::vector<std::pair<std::string, Value>> members;       // an object's, by first occurrence
    std::size_t pending = kNone;                              // the member the next value is for
    std::unordered_multimap<std::size_t, std::size_t> index;  // hash of a key to its member

    Container() = default;
    Container(Container&&) = default;
    Container& operator=(Container&&) = default;
    // Also when an exception passes before the values moved on.
    ~Container() {
      for (Value& item : items) Dismantle(item);
      for (auto& member : members) Dismantle(member.second);
    }

    std::size_t Find(const std::string& k) const {
      if (members.size() < kIndexFrom) {
        for (std::size_t i = 0; i < members.size(); ++i) {
          if (members[i].first == k) return i;
        }
        return kNone;
      }
      auto [from, to] = index.equal_range(std::hash<std::string>{}(k));
      for (auto it = from; it != to; ++it) {
        if (members[it->second].first == k) return it->second;
      }
      return kNone;
    }

    void Index(std::size_t added) {
      if (members.size() < kIndexFrom) return;
      if (members.size() == kIndexFrom) {
        for (std::size_t i = 0; i < members.size(); ++i) index.emplace(std::hash<std::string>{}(members[i].first), i);
        return;
      }
      index.emplace(std::hash<std::string>{}(members[added].first), added);
    }
  };

  bool Begin(bool object) {
    if (!WithinDepth(open_.size() + 1)) {
      failure_ = TooDeep();
      return false;
    }
    open_.emplace_back().object = object;
    return true;
  }

  bool Add(Value v) {
    DismantleAtScopeEnd dismantled(v);  // nothing once moved
    if (open_.empty()) {
      root_ = std::move(v);
    } else if (Container& top = open_.back(); top.object) {
      top.members[top.pending].second = std::move(v);
    } else {
      top.items.push_back(std::move(v));
    }
    return true;
  }

  // Counts a number; false for one written over that may not be.
  bool Number() {
    const std::size_t ordinal = numbers_++;
    if (next_overflow_ == overflows_.size() || overflows_[next_overflow_].ordinal != ordinal) return true;
    const Overflow& overflow = overflows_[next_overflow_++];
    if (!open_.empty() && open_.front().object && ignored_(open_.front().members[open_.front().pending].first)) {
      return true;
    }
    failure_ = Error{"invalid JSON: number overflow parsing '" + overflow.token + "'"};
    return false;
  }

  const std::vector<Overflow>& overflows_;
  IgnoredKey ignored_;
  std::size_t numbers_ = 0;
  std::size_t next_overflow_ = 0;
  std::vector<Container> open_;
  Value root_;
  Error failure_;
};

}  // namespace

Result<Value> Parse(std::string_view text, IgnoredKey ignored) {
  std::string sanitized;
  std::vector<Overflow> overflows;
  if (Sanitize(text, sanitized, ignored ? &overflows : nullptr)) text = sanitized;
  TreeBuilder builder(overflows, ignored);
  try {
    if (Value::sax_parse(text, &builder)) return builder.Take();
  } catch (const nlohmann::json::exception& e) {
    return Fail(ParseFailure(e));
  }
  return Fail(builder.failure());
}

}  // namespace velk::json
