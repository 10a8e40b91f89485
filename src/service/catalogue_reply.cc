#include "service/catalogue_reply.h"

#include <simdjson.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/envelope.h"
#include "util/huge_pages.h"
#include "util/str.h"

// The generic route parses the whole body into one value, writes "data" back
// and decodes it again; for the catalogue that value is several times the
// body's size. Here simdjson walks the body once and the records are filled
// as it goes, by the same field tables and reading rules. Whatever would
// make the two routes part is left to the generic route, which then gives
// the page or words the error: any failure, a field met twice in one object
// (which of them wins depends on the order the generic route sorts keys
// into), every text simdjson refuses but the rules accept (invalid UTF-8,
// lone surrogates, a byte-order mark), and lists and objects nested deeper
// than the generic route reads, which it refuses.

namespace velk {
namespace {

namespace sj = simdjson::ondemand;

static_assert(kCatalogueReplyPadding >= simdjson::SIMDJSON_PADDING);

template <json::Record R>
constexpr auto kKeys = std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
                                  R::kFields);

// The field a key stands for: an exact match first, else one that ignores
// ASCII case; -1 for none. Replies list the fields in their usual order, so
// the search for an exact match starts after the previous field.
template <std::size_t N>
int MatchKey(const std::array<std::string_view, N>& keys, std::string_view key, std::size_t& next) {
  for (std::size_t k = 0; k < N; ++k) {
    std::size_t i = (next + k) % N;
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

// Each reader consumes one value and returns false when the text is to go
// the generic way.
class Reader {
 public:
  explicit Reader(ModelSink* sink) : sink_(sink) {}

  bool Envelope(sj::document& document, ModelPage& page) {
    sj::json_type type;
    if (document.type().get(type)) return false;
    if (type == sj::json_type::null) {
      bool null = false;
      return !document.is_null().get(null) && null && AtEnd(document);
    }
    sj::object envelope;
    if (document.get_object().get(envelope)) return false;
    Nested level(depth_);
    if (!level) return false;
    // The envelope's own fields, then "data", which matches in any case.
    static constexpr std::array<std::string_view, 4> kEnvelopeKeys{"code", "msg", "message", "data"};
    std::size_t next = 0;
    std::uint32_t seen = 0;
    for (auto member : envelope) {
      sj::field field;
      std::string_view key;
      if (std::move(member).get(field) || !Key(field, key)) return false;
      int index = MatchKey(kEnvelopeKeys, key, next);
      sj::value value = field.value();
      if (index < 0) {
        if (!Skip(value)) return false;
        continue;
      }
      if (seen & (1u << index)) return false;
      seen |= 1u << index;
      bool ok = false;
      switch (index) {
        case 0: {
          // Straight from the body: an integer as written, no fraction or exponent.
          std::int64_t code = 0;
          ok = IsNull(value) || !value.get_int64().get(code);
          break;
        }
        case 1:
        case 2: {
          ok = IsNull(value) || Text(value, nullptr);
          break;
        }
        default: ok = Read(value, page);
      }
      if (!ok) return false;
    }
    return AtEnd(document);
  }

 private:
  // Nothing but white space after the value.
  static bool AtEnd(sj::document& document) { return document.current_location().error() == simdjson::OUT_OF_BOUNDS; }

  // Consumes a null; false, with nothing consumed, for any other value.
  static bool IsNull(sj::value& value) {
    sj::json_type type;
    bool null = false;
    return !value.type().get(type) && type == sj::json_type::null && !value.is_null().get(null) && null;
  }

  // A key as written when it holds no escape; the parser has checked that
  // its closing quote is there and its bytes are valid.
  static bool Key(sj::field& field, std::string_view& key) {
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
  static bool Text(sj::value& value, std::string* out) {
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
  // depth the generic route reads, so that the walk's calls stay few.
  class Nested {
   public:
    explicit Nested(std::size_t& depth) : depth_(depth) { ++depth_; }
    ~Nested() { --depth_; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;
    explicit operator bool() const { return depth_ <= json::kMaxDepth; }

   private:
    std::size_t& depth_;
  };

  // Any value, read only to make sure it is one the rules accept.
  bool Skip(sj::value& value) {
    sj::json_type type;
    if (value.type().get(type)) return false;
    switch (type) {
      case sj::json_type::object: {
        Nested level(depth_);
        sj::object object;
        if (!level || value.get_object().get(object)) return false;
        for (auto member : object) {
          sj::field field;
          std::string_view key;
          if (std::move(member).get(field) || !Key(field, key)) return false;
          sj::value inner = field.value();
          if (!Skip(inner)) return false;
        }
        return true;
      }
      case sj::json_type::array: {
        Nested level(depth_);
        sj::array array;
        if (!level || value.get_array().get(array)) return false;
        for (auto element : array) {
          sj::value inner;
          if (std::move(element).get(inner) || !Skip(inner)) return false;
        }
        return true;
      }
      case sj::json_type::string: return Text(value, nullptr);
      case sj::json_type::number: {
        double number = 0;
        return !value.get_double().get(number);
      }
      case sj::json_type::boolean: {
        bool truth = false;
        return !value.get_bool().get(truth);
      }
      case sj::json_type::null: return IsNull(value);
    }
    return false;
  }

  // A value of "data", read as the generic route reads it back: null leaves
  // the field as it is, numbers pass through a double.
  template <class T>
  bool Read(sj::value& value, T& out) {
    if (IsNull(value)) return true;
    if constexpr (std::is_same_v<T, std::string>) {
      return Text(value, &out);
    } else if constexpr (std::is_same_v<T, bool>) {
      return !value.get_bool().get(out);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      double number = 0;
      if (value.get_double().get(number)) return false;
      if (number != std::trunc(number) || number < -0x1p63 || number >= 0x1p63) return false;
      out = static_cast<std::int64_t>(number);
      return true;
    } else if constexpr (json::detail::IsOptional<T>::value) {
      typename T::value_type inner{};
      if (!Read(value, inner)) return false;
      out = std::move(inner);
      return true;
    } else if constexpr (json::detail::IsVector<T>::value) {
      return List(value, out);
    } else {
      static_assert(json::Record<T>, "unsupported field type");
      return Record(value, out);
    }
  }

  template <class T>
  bool List(sj::value& value, std::vector<T>& out) {
    Nested level(depth_);
    sj::array array;
    if (!level || value.get_array().get(array)) return false;
    if constexpr (std::is_same_v<T, ModelInfo>) {
      // The page's own list: each model goes to the sink once read, or
      // stays in the list, which grows in place and never touches the tail
      // it reserves.
      for (auto element : array) {
        sj::value item;
        ModelInfo model{};
        if (std::move(element).get(item) || !Read(item, model)) return false;
        if (sink_) {
          sink_->Take(std::move(model));
        } else {
          out.push_back(std::move(model));
        }
      }
      return true;
    } else {
      // The short lists inside a model are gathered in a list kept for the
      // purpose and stored at their exact size.
      std::vector<T>& items = std::get<std::vector<T>>(scratch_);
      items.clear();
      for (auto element : array) {
        sj::value item;
        T decoded{};
        if (std::move(element).get(item) || !Read(item, decoded)) return false;
        items.push_back(std::move(decoded));
      }
      out.assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
      return true;
    }
  }

  template <json::Record R>
  bool Record(sj::value& value, R& out) {
    Nested level(depth_);
    sj::object object;
    if (!level || value.get_object().get(object)) return false;
    std::size_t next = 0;
    std::uint32_t seen = 0;
    static_assert(kKeys<R>.size() <= 32);
    for (auto member : object) {
      sj::field field;
      std::string_view key;
      if (std::move(member).get(field) || !Key(field, key)) return false;
      int index = MatchKey(kKeys<R>, key, next);
      sj::value inner = field.value();
      if (index < 0) {
        if (!Skip(inner)) return false;
        continue;
      }
      if (seen & (1u << index)) return false;
      seen |= 1u << index;
      if (!Field(static_cast<std::size_t>(index), inner, out, std::make_index_sequence<kKeys<R>.size()>{})) {
        return false;
      }
    }
    return true;
  }

  template <json::Record R, std::size_t... I>
  bool Field(std::size_t index, sj::value& value, R& out, std::index_sequence<I...>) {
    bool ok = false;
    auto try_field = [&](auto i) {
      if (index != i) return false;
      ok = Read(value, out.*(std::get<i>(R::kFields).member));
      return true;
    };
    static_cast<void>((try_field(std::integral_constant<std::size_t, I>{}) || ...));
    return ok;
  }

  ModelSink* sink_;
  std::tuple<std::vector<ModelDomain>, std::vector<PerformanceReferenceInfo>> scratch_;
  std::size_t depth_ = 0;
};

}  // namespace

namespace detail {

std::optional<ModelPage> ReadModelPageQuickly(const std::string& body, ModelSink* sink) {
  simdjson::padded_string copy;
  simdjson::padded_string_view text(body.data(), body.size(), body.capacity());
  if (body.capacity() - body.size() < simdjson::SIMDJSON_PADDING) {
    copy = simdjson::padded_string(body);
    text = copy;
  }
  // The parser's index of a large reply is as fresh as the reply's buffer
  // and asks for huge pages likewise.
  const bool large = text.length() >= kHugePagesFromBytes;
  const auto before = large ? LargeAnonymousMappings(kHugePagesFromBytes) : std::vector<std::uintptr_t>{};
  sj::parser parser;
  // The walk below goes no deeper than the generic route reads; the parser
  // counts the document itself as one more level.
  if (parser.allocate(text.length(), json::kMaxDepth + 1)) return std::nullopt;
  if (large) AdviseHugePagesForNewMappings(before, kHugePagesFromBytes);
  sj::document document;
  if (parser.iterate(text).get(document)) return std::nullopt;
  ModelPage page;
  if (!Reader(sink).Envelope(document, page)) return std::nullopt;
  return page;
}

}  // namespace detail

Result<ModelPage> ReadModelPage(const std::string& body, ModelSink* sink) {
  if (auto page = detail::ReadModelPageQuickly(body, sink)) return std::move(*page);
  if (sink) sink->Restart();
  auto envelope = ReadEnvelope(body);
  if (!envelope) return Fail(envelope.error());
  auto page = DecodeData<ModelPage>(*envelope);
  if (!page) return Fail(page.error());
  if (sink) {
    for (ModelInfo& model : page->models) sink->Take(std::move(model));
    page->models.clear();
  }
  return page;
}

}  // namespace velk
