#include "util/json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/str.h"
#include "util/utf8.h"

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

// Replaces invalid UTF-8 and lone surrogate escapes with U+FFFD, so that
// such texts read as the replacement character instead of failing. Returns
// false (and leaves out untouched) when the text needs no change.
bool Sanitize(std::string_view text, std::string& out) {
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

std::string_view KindName(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::object: return "object";
    case Value::value_t::array: return "list";
    case Value::value_t::string: return "text";
    case Value::value_t::boolean: return "boolean";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: return "number";
    default: return "value";
  }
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
  TreeBuilder() { open_.reserve(kMaxDepth); }
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  // What a failed reading had built so far goes without taking memory.
  ~TreeBuilder() { Dismantle(root_); }

  bool null() { return Add(Value(nullptr)); }
  bool boolean(bool v) { return Add(Value(v)); }
  bool number_integer(number_integer_t v) { return Add(Value(v)); }
  bool number_unsigned(number_unsigned_t v) { return Add(Value(v)); }
  bool number_float(number_float_t v, const string_t&) { return Add(Value(v)); }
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
    if (open_.size() >= kMaxDepth) {
      failure_ = Error{"invalid JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels"};
      return false;
    }
    open_.emplace_back().object = object;
    return true;
  }

  bool Add(Value v) {
    DismantledAtExit dismantled(v);  // nothing once moved
    if (open_.empty()) {
      root_ = std::move(v);
    } else if (Container& top = open_.back(); top.object) {
      top.members[top.pending].second = std::move(v);
    } else {
      top.items.push_back(std::move(v));
    }
    return true;
  }

  std::vector<Container> open_;
  Value root_;
  Error failure_;
};

}  // namespace

Result<Value> Parse(std::string_view text) {
  std::string sanitized;
  if (Sanitize(text, sanitized)) text = sanitized;
  TreeBuilder builder;
  try {
    if (Value::sax_parse(text, &builder)) return builder.Take();
  } catch (const nlohmann::json::exception& e) {
    return Fail(ParseFailure(e));
  }
  return Fail(builder.failure());
}

void Dismantle(Value& value) noexcept {
  if (value.is_array()) {
    auto& items = value.get_ref<Value::array_t&>();
    for (Value& item : items) Dismantle(item);
    items.clear();
  } else if (value.is_object()) {
    auto& members = value.get_ref<Value::object_t&>();
    for (auto& member : members) Dismantle(member.second);
    members.clear();
  }
}

std::shared_ptr<const Value> Share(Value value) {
  DismantledAtExit dismantled(value);  // what is left of it once moved
  return std::shared_ptr<const Value>(new Value(std::move(value)), [](const Value* shared) {
    auto* owned = const_cast<Value*>(shared);
    Dismantle(*owned);
    delete owned;
  });
}

void AppendQuoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      utf8::Decoded decoded = utf8::Decode(text, i);
      std::size_t n = decoded.length;
      if (!decoded.valid) {
        out += "\\ufffd";
        ++i;
        continue;
      }
      std::string_view seq = text.substr(i, n);
      if (seq == "\xE2\x80\xA8") {
        out += "\\u2028";
      } else if (seq == "\xE2\x80\xA9") {
        out += "\\u2029";
      } else {
        out += seq;
      }
      i += n;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

namespace detail {

Error KindError(std::string_view want, const Value& got, std::string_view key) {
  std::string text = "cannot decode ";
  text += KindName(got);
  text += " into ";
  text += want;
  if (!key.empty()) {
    text += " field \"";
    text += key;
    text += '"';
  }
  return Error{std::move(text)};
}

Result<std::int64_t> ToInt64(const Value& v, Source source, std::string_view key) {
  if (source == Source::kGeneric && v.is_number()) {
    // The value went through a double: whole values within range arrive.
    double d = v.get<double>();
    if (std::isfinite(d) && d == std::trunc(d) && d >= -0x1p63 && d < 0x1p63) {
      return static_cast<std::int64_t>(d);
    }
    return Fail(KindError("integer", v, key));
  }
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  }
  return Fail(KindError("integer", v, key));
}

bool KeyEquals(std::string_view a, std::string_view b, bool fold) {
  if (!fold) return a == b;
  return EqualsIgnoringAsciiCase(a, b);
}

std::vector<const Member*> Members(const Value& object, Source source) {
  const auto& entries = object.get_ref<const Value::object_t&>();
  std::vector<const Member*> members;
  members.reserve(entries.size());
  for (const auto& entry : entries) members.push_back(&entry);
  if (source == Source::kGeneric) {
    // A generic map is written back with its keys in byte order.
    std::stable_sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first < b->first; });
  }
  return members;
}

}  // namespace detail
}  // namespace velk::json
