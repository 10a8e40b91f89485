// The reply envelope of both peers and the rules for reading it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "util/error.h"
#include "util/json/json.h"

namespace velk {

struct Response {
  std::int64_t code = 0;
  std::string msg;
  std::string message;
  // Points into the parsed reply, which the envelope keeps alive; null when
  // the reply had no "data".
  const json::Value* data = nullptr;
  std::shared_ptr<const json::Value> document;
};

// The envelope's own fields, read straight from the body; "data", which
// holds any value, is kept apart as a reference into the document.
struct EnvelopeFields {
  std::int64_t code = 0;
  std::string msg;
  std::string message;
  static constexpr auto kFields =
      std::tuple{json::field("code", &EnvelopeFields::code), json::field("msg", &EnvelopeFields::msg),
                 json::field("message", &EnvelopeFields::message)};
  static constexpr std::string_view kPayloadKey = "data";
};

// Whether a key of the envelope names one of its own fields or "data".
bool IsEnvelopeKey(std::string_view key);

// The bilingual record carried as JSON text in "message" and in "msg" (as
// Language).
struct BilingualText {
  std::string zh;
  std::string en;
  static constexpr auto kFields =
      std::tuple{json::field("zh", &BilingualText::zh), json::field("en", &BilingualText::en)};
};
using Language = BilingualText;

// Decodes a reply body as the envelope.
Result<Response> ReadEnvelope(std::string_view body);

// The same for a body already parsed into a value.
Result<Response> ReadParsedEnvelope(json::Value document);

// Decodes the envelope's data into a fresh T; absent or null data gives an
// all-zero T. Numbers arrive as if they had passed through a double.
template <class T>
Result<T> DecodeData(const Response& response) {
  if (response.data == nullptr) return T{};
  return json::DecodeValue<T>(*response.data, json::Source::kThroughGenericMap);
}

// The error a failed reply reports: the "en" text of the record when the
// field decodes as one (even when empty), else the field's own text.
template <class Bilingual>
Error BilingualError(const std::string& text) {
  if (auto record = json::Decode<Bilingual>(text)) return Error{record->en};
  return Error{text};
}

}  // namespace velk
