#include "service/catalogue_reply.h"

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "util/envelope.h"

// The generic route parses the whole body into one value and decodes "data"
// from it; for the catalogue that value is several times the body's size.
// Here the body is parsed into the same value except that each element of
// a models list inside a data object is decoded into a ModelInfo as soon as
// it is complete, and stands in the value as {"id": slot}, the slot of the
// decoded model in a side table. The usual envelope and data decoding then
// run on that small value, so key matching, duplicate keys, the order of
// fields and every error stay those of the generic route; the models read
// back from the stand-ins are swapped for the decoded ones at the end. An
// element that fails to decode stays as it was, and the elements after it,
// which the generic route never reaches, stand as null.

namespace velk {
namespace {

using json::Value;

class Builder final : public nlohmann::json_sax<Value> {
 public:
  Value root;
  std::deque<ModelInfo> decoded;  // the side table; a deque never moves what it holds

  bool null() override { return Place(Value(nullptr)); }
  bool boolean(bool v) override { return Place(Value(v)); }
  bool number_integer(number_integer_t v) override { return Place(Value(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Place(Value(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Place(Value(v)); }
  bool string(string_t& v) override { return Place(Value(std::move(v))); }
  bool binary(binary_t& v) override { return Place(Value(std::move(v))); }

  bool start_object(std::size_t) override { return Open(Value::value_t::object); }
  bool start_array(std::size_t) override { return Open(Value::value_t::array); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& k) override {
    Frame& top = frames_.back();
    // Like the parser's own tree: a repeated key reuses its first place.
    slot_ = &(*top.value)[k];
    key_matches_ = (top.kind == Kind::kEnvelope && json::detail::KeyEquals(k, "data", true)) ||
                   (top.kind == Kind::kData && json::detail::KeyEquals(k, "models", true));
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Kind { kOther, kEnvelope, kData, kModels };
  struct Frame {
    Value* value;
    Kind kind;
    bool failed = false;  // a models list: an element did not decode
  };

  Value* Put(Value v) {
    if (frames_.empty()) {
      root = std::move(v);
      return &root;
    }
    Value& top = *frames_.back().value;
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }

  bool Place(Value v) {
    Put(std::move(v));
    ElementDone();
    return true;
  }

  bool Open(Value::value_t type) {
    Kind parent = frames_.empty() ? Kind::kOther : frames_.back().kind;
    bool in_object = !frames_.empty() && frames_.back().value->is_object();
    Kind kind = Kind::kOther;
    if (frames_.empty() && type == Value::value_t::object) {
      kind = Kind::kEnvelope;
    } else if (in_object && key_matches_ && parent == Kind::kEnvelope && type == Value::value_t::object) {
      kind = Kind::kData;
    } else if (in_object && key_matches_ && parent == Kind::kData && type == Value::value_t::array) {
      kind = Kind::kModels;
    }
    frames_.push_back({Put(Value(type)), kind});
    return true;
  }

  bool Close() {
    frames_.pop_back();
    ElementDone();
    return true;
  }

  // A value has just been completed; when it is an element of a models
  // list, decode it now and leave its stand-in.
  void ElementDone() {
    if (frames_.empty() || frames_.back().kind != Kind::kModels) return;
    Frame& list = frames_.back();
    Value& element = list.value->back();
    if (list.failed) {
      element = nullptr;
      return;
    }
    ModelInfo model{};
    if (!json::detail::DecodeValue(element, model, json::Source::kGeneric, kModelsKey)) {
      list.failed = true;
      return;
    }
    element = Value::object({{"id", decoded.size()}});
    decoded.push_back(std::move(model));
  }

  static constexpr std::string_view kModelsKey = std::get<2>(ModelPage::kFields).key;

  std::vector<Frame> frames_;
  Value* slot_ = nullptr;
  bool key_matches_ = false;
};

}  // namespace

Result<ModelPage> ReadModelPage(std::string_view body) {
  std::unique_ptr<Builder> builder;
  auto fresh = [&]() -> nlohmann::json_sax<json::Value>& {
    builder = std::make_unique<Builder>();
    return *builder;
  };
  if (auto parsed = json::ParseEvents(body, fresh); !parsed) {
    // The envelope reads some texts the parser refuses (a number no double
    // holds, under a key it never looks at); it has the last word on them.
    auto envelope = ReadEnvelope(body);
    if (!envelope) return Fail(envelope.error());
    return DecodeData<ModelPage>(*envelope);
  }
  auto envelope = ReadParsedEnvelope(std::move(builder->root));
  if (!envelope) return Fail(envelope.error());
  auto page = DecodeData<ModelPage>(*envelope);
  if (!page) return Fail(page.error());
  for (ModelInfo& model : page->Models) model = std::move(builder->decoded.at(static_cast<std::size_t>(model.Id)));
  return page;
}

}  // namespace velk
