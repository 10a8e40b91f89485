#include "util/json/fast.h"

#include "util/os/huge_pages.h"

namespace velk::json::fast {

bool Document::Open(const std::string& body) {
  simdjson::padded_string_view text(body.data(), body.size(), body.capacity());
  if (body.capacity() - body.size() < simdjson::SIMDJSON_PADDING) {
    copy_ = simdjson::padded_string(body);
    text = copy_;
  }
  // The parser's index of a large body is as fresh as the body's buffer and
  // asks for huge pages likewise: velk list on bodies of 19 and 78 MB (10,000
  // and 40,000 models) runs 6 to 9% faster, with a third to a half of the
  // page faults.
  const bool large = text.length() >= kHugePagesFromBytes;
  const auto before = large ? LargeAnonymousMappings(kHugePagesFromBytes) : std::vector<std::uintptr_t>{};
  // The walk goes no deeper than the rules allow; the parser counts the
  // document itself as one more level.
  if (parser_.allocate(text.length(), kMaxDepth + 1)) return false;
  if (large) AdviseHugePagesForNewMappings(before, kHugePagesFromBytes);
  return !parser_.iterate(text).get(document_);
}

bool Skip(sj::value& value, std::size_t& depth) {
  sj::json_type type;
  if (value.type().get(type)) return false;
  switch (type) {
    case sj::json_type::object: {
      Nested level(depth);
      sj::object object;
      if (!level || value.get_object().get(object)) return false;
      for (auto member : object) {
        sj::field field;
        std::string_view key;
        if (std::move(member).get(field) || !Key(field, key)) return false;
        sj::value inner = field.value();
        if (!Skip(inner, depth)) return false;
      }
      return true;
    }
    case sj::json_type::array: {
      Nested level(depth);
      sj::array array;
      if (!level || value.get_array().get(array)) return false;
      for (auto element : array) {
        sj::value inner;
        if (std::move(element).get(inner) || !Skip(inner, depth)) return false;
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

}  // namespace velk::json::fast
