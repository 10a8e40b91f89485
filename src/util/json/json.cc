/*
 * Supports the generic reader and the encoder. It names value kinds for decode errors and empties
 * parsed values leaf-first before they are freed, including shared ones through a custom deleter.
 * It quotes text as HTML-safe JSON string literals, converts numbers to int64 by their Source, and
 * lists object members in the order that Source implies.
 */
#include "util/json/json.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "util/text/ascii.h"
#include "util/text/utf8.h"

namespace velk::json {
namespace {

// The words match the wanted kinds that callers pass to KindError. All three number types read as
// "number", so an error never names integer or float.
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

}  // namespace

// Each child is emptied before its container's clear runs, so that clear only destroys children
// that are already empty.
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

// The guard empties the moved-from argument. The deleter dismantles the shared copy before
// deleting it.
std::shared_ptr<const Value> Share(Value value) {
  DismantleAtScopeEnd dismantled(value);  // what is left of it once moved
  return std::shared_ptr<const Value>(new Value(std::move(value)), [](const Value* shared) {
    auto* owned = const_cast<Value*>(shared);
    Dismantle(*owned);
    delete owned;
  });
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A byte of 0x80 or more starts a UTF-8 sequence. A sequence that does not decode gives one
    // U+FFFD escape and moves on by a single byte, so the next byte is tried afresh.
    if (c >= 0x80) {
      utf8::Decoded decoded = utf8::Decode(text, i);
      std::size_t n = decoded.length;
      if (!decoded.valid) {
        out += "\\ufffd";
        ++i;
        continue;
      }
      std::string_view seq = text.substr(i, n);
      // U+2028 and U+2029 are line terminators in JavaScript, so they are written escaped. Every
      // other valid sequence is copied as it stands.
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
          AppendLowerHex(out, c);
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
  // Here any number, even a float-typed 3.0, is read as a double and kept only when WholeNumber
  // gives a value. From a document, only integer tokens pass.
  if (source == Source::kThroughGenericMap && v.is_number()) {
    if (auto whole = WholeNumber(v.get<double>())) return *whole;
    return Fail(KindError("integer", v, key));
  }
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  // An unsigned value above INT64_MAX, such as 2^63, fails.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  }
  return Fail(KindError("integer", v, key));
}

std::vector<const Member*> Members(const Value& object, Source source) {
  const auto& entries = object.get_ref<const Value::object_t&>();
  std::vector<const Member*> members;
  members.reserve(entries.size());
  for (const auto& entry : entries) members.push_back(&entry);
  // The stable sort keeps members with equal keys in document order.
  if (source == Source::kThroughGenericMap) {
    // A generic map is written back with its keys in byte order.
    std::stable_sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first < b->first; });
  }
  return members;
}

}  // namespace detail
}  // namespace velk::json
