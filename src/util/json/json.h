// The one JSON codec of the client. Records describe themselves with a table
// of (key, member) pairs (util/json/rules.h); one encoder and two readers
// walk those tables: the generic one here, over a parsed value, and the fast
// one (util/json/fast.h) for bodies that run to tens of megabytes.
//
// Reading: exactly one value, by the rules in util/json/rules.h; null or a
// missing key leaves the zero value; a value of the wrong kind fails.
// Writing: declared order, compact, every key present, HTML-safe escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/error.h"
#include "util/json/rules.h"

namespace velk::json {

// A generic JSON value that keeps the document order of object keys.
using Value = nlohmann::ordered_json;

// Tells the keys of a top-level object whose members the caller never reads.
using IgnoredKey = bool (*)(std::string_view key);

// Parses text holding exactly one JSON value, nested at most kMaxDepth
// deep. Invalid UTF-8 and lone surrogate escapes inside texts read as U+FFFD.
// A number too large for a double fails wherever it stands, unless it is
// inside a member of a top-level object that ignored tells apart: there it
// reads as 0.
Result<Value> Parse(std::string_view text, IgnoredKey ignored = nullptr);

// Empties value from the leaves up, so that its destructor, which gathers
// all the children of a list or object in a new buffer, needs no memory.
// Whatever holds a parsed value lets go of it through this, since a value
// let go of when memory has run out would otherwise end the process. Its
// calls nest as deep as the value does.
void Dismantle(Value& value) noexcept;

// The same for a shared parsed value.
std::shared_ptr<const Value> Share(Value value);

// Dismantles a value when it goes, also when an exception passes.
class DismantleAtScopeEnd {
 public:
  explicit DismantleAtScopeEnd(Value& value) : value_(value) {}
  ~DismantleAtScopeEnd() { Dismantle(value_); }
  DismantleAtScopeEnd(const DismantleAtScopeEnd&) = delete;
  DismantleAtScopeEnd& operator=(const DismantleAtScopeEnd&) = delete;

 private:
  Value& value_;
};

// Appends text as a JSON string literal.
void AppendQuoted(std::string& out, std::string_view text);

// The spare bytes the fast reader (util/json/fast.h) reads past the end of
// a text. A body whose buffer has them allocated beyond its size is parsed
// where it lies.
inline constexpr std::size_t kFastReadPadding = 64;

// Takes the items of a record's list one by one, in the order of the text,
// as they are read, so that a caller that needs only a little of each never
// holds the whole list.
template <class Item>
class ItemSink {
 public:
  virtual ~ItemSink() = default;
  virtual void Take(Item item) = 0;
  // The items taken so far are void: the text is read afresh.
  virtual void Restart() = 0;
};

// How numbers and keys are seen while decoding.
enum class Source {
  kDocument,           // straight from a body: integers must be written as such
  kThroughGenericMap,  // written back from a generic map: numbers went through a double, keys sorted
};

namespace detail {

Error KindError(std::string_view want, const Value& got, std::string_view key);
Result<std::int64_t> ToInt64(const Value& v, Source source, std::string_view key);
using Member = Value::object_t::value_type;
std::vector<const Member*> Members(const Value& object, Source source);

template <Record R>
Status DecodeRecord(const Value& v, R& out, Source source, std::string_view key);

template <class T>
Status DecodeValue(const Value& v, T& out, Source source, std::string_view key) {
  if (v.is_null()) return {};  // null leaves the zero value
  if constexpr (std::is_same_v<T, Value>) {
    out = v;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return Fail(KindError("text", v, key));
    out = v.template get_ref<const std::string&>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return Fail(KindError("boolean", v, key));
    out = v.template get<bool>();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    auto n = ToInt64(v, source, key);
    if (!n) return Fail(n.error());
    out = *n;
  } else if constexpr (IsOptional<T>::value) {
    typename T::value_type inner{};
    if (auto s = DecodeValue(v, inner, source, key); !s) return s;
    out = std::move(inner);
  } else if constexpr (IsVector<T>::value) {
    if (!v.is_array()) return Fail(KindError("list", v, key));
    T list;
    list.reserve(v.size());
    for (const auto& item : v) {
      typename T::value_type element{};
      if (auto s = DecodeValue(item, element, source, key); !s) return s;
      list.push_back(std::move(element));
    }
    out = std::move(list);
  } else {
    static_assert(Record<T>, "unsupported field type");
    return DecodeRecord(v, out, source, key);
  }
  return {};
}

template <Record R>
Status DecodeRecord(const Value& v, R& out, Source source, std::string_view key) {
  if (v.is_null()) return {};
  if (!v.is_object()) return Fail(KindError("object", v, key));
  std::size_t next = 0;
  for (const auto* member : Members(v, source)) {
    const int index = MatchKey(kKeys<R>, member->first, next);
    if (index < 0) continue;
    Status status;
    VisitField(out, static_cast<std::size_t>(index),
               [&](std::string_view name, auto& field) { status = DecodeValue(member->second, field, source, name); });
    if (!status) return status;
  }
  return {};
}

template <class T>
void EncodeValue(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    AppendQuoted(out, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    out += std::to_string(value);
  } else {
    static_assert(Record<T>, "unsupported field type");
    out += '{';
    bool first = true;
    std::apply(
        [&](const auto&... f) {
          ((out += first ? "" : ",", first = false, AppendQuoted(out, f.key), out += ':',
            EncodeValue(out, value.*(f.member))),
           ...);
        },
        T::kFields);
    out += '}';
  }
}

}  // namespace detail

// Encodes a record as one compact JSON object.
template <Record R>
std::string Encode(const R& record) {
  std::string out;
  detail::EncodeValue(out, record);
  return out;
}

// Decodes a JSON value into a fresh, all-zero T (a record or a list of them).
template <class T>
Result<T> DecodeValue(const Value& value, Source source) {
  T out{};
  if (auto s = detail::DecodeValue(value, out, source, ""); !s) return Fail(s.error());
  return out;
}

// Decodes a body holding exactly one JSON value into a fresh T.
template <class T>
Result<T> Decode(std::string_view text) {
  auto value = Parse(text);
  if (!value) return Fail(value.error());
  DismantleAtScopeEnd dismantled(*value);
  return DecodeValue<T>(*value, Source::kDocument);
}

}  // namespace velk::json
