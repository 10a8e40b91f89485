// How records describe themselves to JSON, and the reading rules both JSON
// readers follow: the generic one (util/json/json.h) and the fast one
// (util/json/fast.h). A rule changes here, and both readers follow.
//
// - A key matches its field exactly, else without regard to ASCII case;
//   unknown keys are ignored (MatchKey).
// - A key met again in one object: the later value wins. Which one is later
//   depends on the order the keys are read in (data that went through a
//   generic map is read in byte order of its keys), so the fast reader hands
//   any repeated field over to the generic one (SeenFields).
// - Numbers: straight from a body an integer must be written as one; data
//   that went through a double takes whole values within range (WholeNumber).
// - Texts: invalid UTF-8 and lone surrogate escapes read as U+FFFD; the fast
//   reader hands such texts over.
// - Lists and objects nest at most kMaxDepth deep (WithinDepth).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/error.h"
#include "util/text/ascii.h"

namespace velk::json {

// Lists and objects nest at most this deep in any text read; deeper is a
// failure to read, so that nothing that walks a value runs out of stack.
inline constexpr std::size_t kMaxDepth = 256;

template <class R, class T>
struct Field {
  std::string_view key;
  T R::*member;
};

template <class R, class T>
constexpr Field<R, T> field(std::string_view key, T R::*member) {
  return {key, member};
}

// A record lists its fields as a tuple of Field in kFields.
template <class T>
concept Record = requires {
  T::kFields;
};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The keys of a record's fields, in declared order.
template <Record R>
inline constexpr auto kKeys =
    std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; }, R::kFields);

// The field a key stands for: an exact match first, else one that ignores
// ASCII case; -1 for none. Replies list the fields in their usual order, so
// the search for an exact match starts at next, after the previous field.
template <std::size_t N>
int MatchKey(const std::array<std::string_view, N>& keys, std::string_view key, std::size_t& next) {
  for (std::size_t k = 0; k < N; ++k) {
    std::size_t i = next + k < N ? next + k : next + k - N;
    if (keys[i] == key) {
      next = i + 1;
      return static_cast<int>(i);
    }
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (EqualsIgnoringAsciiCase(keys[i], key)) return static_cast<int>(i);
  }
  return -1;
}

// Calls visit(key, member) for the field at index of record.
template <Record R, class Visit>
void VisitField(R& record, std::size_t index, Visit&& visit) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    static_cast<void>(
        ((index == I && (visit(std::get<I>(R::kFields).key, record.*(std::get<I>(R::kFields).member)), true)) || ...));
  }
  (std::make_index_sequence<kKeys<R>.size()>{});
}

// The fields of one object met so far, for telling a repeated one.
class SeenFields {
 public:
  // False when the field was met before in this object.
  bool First(int index) {
    const std::uint64_t bit = std::uint64_t{1} << index;
    if (seen_ & bit) return false;
    seen_ |= bit;
    return true;
  }

 private:
  std::uint64_t seen_ = 0;
};

// A number that went through a double, as an integer: whole values within
// range arrive, anything else is of the wrong kind.
inline std::optional<std::int64_t> WholeNumber(double number) {
  if (std::isfinite(number) && number == std::trunc(number) && number >= -0x1p63 && number < 0x1p63) {
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

// Whether a value nested this deep (the outermost list or object is 1) may
// be read.
constexpr bool WithinDepth(std::size_t depth) { return depth <= kMaxDepth; }

// The failure of a text nested deeper than that.
inline Error TooDeep() { return Error{"invalid JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels"}; }

}  // namespace velk::json
