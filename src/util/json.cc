#include "util/json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

}  // namespace

Result<Value> Parse(std::string_view text) {
  std::string sanitized;
  if (Sanitize(text, sanitized)) text = sanitized;
  try {
    return Value::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return Fail(ParseFailure(e));
  }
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
