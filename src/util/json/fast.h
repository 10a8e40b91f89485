// The fast JSON reader, for bodies that can run to tens of megabytes. The
// generic reader (util/json/json.h) parses the whole body into one value and
// decodes the records from it; that value is several times the body's size.
// Here simdjson's On-Demand parser walks the body once and the records are
// filled as it goes, by the same field tables and rules (util/json/rules.h).
// Whatever could make the two readers part is left to the generic one, which
// then gives the record or words the error: any failure, a field met twice in
// one object, every text simdjson refuses but the rules accept (invalid
// UTF-8, lone surrogates, a byte-order mark), and lists and objects nested
// deeper than the rules allow.
#pragma once

#include <simdjson.h>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/json/json.h"

namespace velk::json {

static_assert(kFastReadPadding >= simdjson::SIMDJSON_PADDING);

// A record that frames one more value: a text of it is an object holding the
// record's own fields and, beside them, the payload under kPayloadKey, which
// matches like a field's key.
template <class F>
concept Frame = Record<F> && requires {
  { F::kPayloadKey } -> std::convertible_to<std::string_view>;
};

namespace fast {

namespace sj = simdjson::ondemand;

// A body under the parser: in place when its buffer has the spare bytes,
// else copied once.
class Document {
 public:
  // False when the text is to go the generic way.
  bool Open(const std::string& body);
  sj::document& get() { return document_; }

 private:
  simdjson::padded_string copy_;
  sj::parser parser_;
  sj::document document_;
};

// Nothing but white space after the value.
inline bool AtEnd(sj::document& document) { return document.current_location().error() == simdjson::OUT_OF_BOUNDS; }

// Consumes a null; false, with nothing consumed, for any other value.
inline bool IsNull(sj::value& value) {
  sj::json_type type;
  bool null = false;
  return !value.type().get(type) && type == sj::json_type::null && !value.is_null().get(null) && null;
}

// A key as written when it holds no escape; the parser has checked that its
// closing quote is there and its bytes are valid.
inline bool Key(sj::field& field, std::string_view& key) {
  const char* start = field.key().raw();
  const char* end = start;
  while (*end != '"' && *end != '\\') ++end;
  if (*end == '"') {
    key = std::string_view(start, static_cast<std::size_t>(end - start));
    return true;
  }
  return !field.unescaped_key().get(key);
}

// A text is copied from the body as it stands unless it holds an escape;
// without out it is only checked. The parser has checked that the closing
// quote is there.
inline bool Text(sj::value& value, std::string* out) {
  const char* start = value.raw_json_token().data();
  if (*start != '"') return false;
  const char* end = ++start;
  while (*end != '"' && *end != '\\') ++end;
  if (*end == '"') {
    sj::raw_json_string raw;
    if (value.get_raw_json_string().get(raw)) return false;
    if (out) out->assign(start, end);
    return true;
  }
  std::string_view unescaped;
  if (value.get_string().get(unescaped)) return false;
  if (out) out->assign(unescaped);
  return true;
}

// One more list or object open for as long as it lives; false past the
// depth the rules allow, so that the walk's calls stay few.
class Nested {
 public:
  explicit Nested(std::size_t& depth) : depth_(depth) { ++depth_; }
  ~Nested() { --depth_; }
  Nested(const Nested&) = delete;
  Nested& operator=(const Nested&) = delete;
  explicit operator bool() const { return WithinDepth(depth_); }

 private:
  std::size_t& depth_;
};

// Any value, read only to make sure it is one the rules accept.
bool Skip(sj::value& value, std::size_t& depth);

// The short lists inside a record are gathered in a list kept for the
// purpose and stored at their exact size; one at a time per kind.
template <class T>
struct Scratch {
  std::vector<T> items;
  bool busy = false;
};

// Reads values by the rules, each reader consuming one value and returning
// false when the text is to go the generic way. The items of lists of Item
// go to the sink, when there is one, instead of into their list.
template <class Item>
class Reader {
 public:
  explicit Reader(ItemSink<Item>* sink) : sink_(sink) {}

  // A frame around a T: the frame's own fields only checked, the payload
  // read as data that went through a generic map.
  template <Frame F, class T>
  bool ReadPayload(sj::document& document, T& payload) {
    sj::json_type type;
    if (document.type().get(type)) return false;
    if (type == sj::json_type::null) {
      bool null = false;
      return !document.is_null().get(null) && null && AtEnd(document);
    }
    sj::object frame;
    if (document.get_object().get(frame)) return false;
    Nested level(depth_);
    if (!level) return false;
    static constexpr auto kOwn = kKeys<F>;
    static constexpr auto kFrameKeys = [] {
      std::array<std::string_view, kOwn.size() + 1> keys{};
      for (std::size_t i = 0; i < kOwn.size(); ++i) keys[i] = kOwn[i];
      keys[kOwn.size()] = F::kPayloadKey;
      return keys;
    }();
    F own;
    std::size_t next = 0;
    SeenFields seen;
    for (auto member : frame) {
      sj::field field;
      std::string_view key;
      if (std::move(member).get(field) || !Key(field, key)) return false;
      const int index = MatchKey(kFrameKeys, key, next);
      sj::value value = field.value();
      if (index < 0) {
        if (!Skip(value, depth_)) return false;
        continue;
      }
      if (!seen.First(index)) return false;
      bool ok = false;
      if (static_cast<std::size_t>(index) == kOwn.size()) {
        ok = Read(value, payload, Source::kThroughGenericMap);
      } else {
        VisitField(own, static_cast<std::size_t>(index),
                   [&](std::string_view, auto& member_of) { ok = Read(value, member_of, Source::kDocument); });
      }
      if (!ok) return false;
    }
    return AtEnd(document);
  }

 private:
  template <class T>
  bool Read(sj::value& value, T& out, Source source) {
    if (IsNull(value)) return true;  // null leaves the zero value
    if constexpr (std::is_same_v<T, std::string>) {
      return Text(value, &out);
    } else if constexpr (std::is_same_v<T, bool>) {
      return !value.get_bool().get(out);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      if (source == Source::kDocument) return !value.get_int64().get(out);
      double number = 0;
      if (value.get_double().get(number)) return false;
      auto whole = WholeNumber(number);
      if (!whole) return false;
      out = *whole;
      return true;
    } else if constexpr (IsOptional<T>::value) {
      typename T::value_type inner{};
      if (!Read(value, inner, source)) return false;
      out = std::move(inner);
      return true;
    } else if constexpr (IsVector<T>::value) {
      return List(value, out, source);
    } else {
      static_assert(Record<T>, "unsupported field type");
      return ReadRecord(value, out, source);
    }
  }

  template <class T>
  bool List(sj::value& value, std::vector<T>& out, Source source) {
    Nested level(depth_);
    sj::array array;
    if (!level || value.get_array().get(array)) return false;
    if constexpr (std::is_same_v<T, Item>) {
      // Each item goes to the sink once read, or stays in the list, which
      // grows in place and never touches the tail it reserves.
      for (auto element : array) {
        sj::value item;
        Item decoded{};
        if (std::move(element).get(item) || !Read(item, decoded, source)) return false;
        if (sink_) {
          sink_->Take(std::move(decoded));
        } else {
          out.push_back(std::move(decoded));
        }
      }
      return true;
    } else {
      static thread_local Scratch<T> kept;
      Scratch<T> own;
      Scratch<T>& scratch = kept.busy ? own : kept;
      scratch.busy = true;
      scratch.items.clear();
      bool ok = true;
      for (auto element : array) {
        sj::value item;
        T decoded{};
        if (std::move(element).get(item) || !Read(item, decoded, source)) {
          ok = false;
          break;
        }
        scratch.items.push_back(std::move(decoded));
      }
      if (ok) out.assign(std::make_move_iterator(scratch.items.begin()), std::make_move_iterator(scratch.items.end()));
      scratch.busy = false;
      return ok;
    }
  }

  template <Record R>
  // The walk of a record is inlined whole: called apart, its small steps
  // cost the reading of a long list of records a tenth of its time.
  [[gnu::flatten]] bool ReadRecord(sj::value& value, R& out, Source source) {
    Nested level(depth_);
    sj::object object;
    if (!level || value.get_object().get(object)) return false;
    std::size_t next = 0;
    SeenFields seen;
    static_assert(kKeys<R>.size() <= 64);
    for (auto member : object) {
      sj::field field;
      std::string_view key;
      if (std::move(member).get(field) || !Key(field, key)) return false;
      const int index = MatchKey(kKeys<R>, key, next);
      sj::value inner = field.value();
      if (index < 0) {
        if (!Skip(inner, depth_)) return false;
        continue;
      }
      if (!seen.First(index)) return false;
      bool ok = false;
      VisitField(out, static_cast<std::size_t>(index),
                 [&](std::string_view, auto& member_of) { ok = Read(inner, member_of, source); });
      if (!ok) return false;
    }
    return true;
  }

  ItemSink<Item>* sink_;
  std::size_t depth_ = 0;
};

}  // namespace fast

// The payload of a frame read by the fast reader alone, or nothing when the
// body is to go the generic way; the sink may then have taken some items.
// When it gives anything, it gives what the generic reader gives: the
// frame's own fields decoded from the parsed body as Source::kDocument, and
// the payload as Source::kThroughGenericMap (null or absent: an all-zero T).
template <Frame F, class T, class Item>
std::optional<T> TryReadPayloadFast(const std::string& body, ItemSink<Item>* sink) {
  fast::Document document;
  if (!document.Open(body)) return std::nullopt;
  T payload{};
  if (!fast::Reader<Item>(sink).template ReadPayload<F>(document.get(), payload)) return std::nullopt;
  return payload;
}

}  // namespace velk::json
