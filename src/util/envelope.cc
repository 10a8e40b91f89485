#include "util/envelope.h"

namespace velk {
namespace {

// The envelope's own fields; "data" is kept as a reference into the document.
struct EnvelopeFields {
  std::int64_t Code = 0;
  std::string Msg;
  std::string Message;
  static constexpr auto kFields =
      std::tuple{json::field("code", &EnvelopeFields::Code), json::field("msg", &EnvelopeFields::Msg),
                 json::field("message", &EnvelopeFields::Message)};
};

}  // namespace

Result<Response> ReadEnvelope(std::string_view body) {
  auto parsed = json::Parse(body);
  if (!parsed) return Fail(parsed.error());
  return ReadParsedEnvelope(std::move(*parsed));
}

Result<Response> ReadParsedEnvelope(json::Value parsed) {
  auto document = std::make_shared<const json::Value>(std::move(parsed));
  auto fields = json::DecodeValue<EnvelopeFields>(*document, json::Source::kDocument);
  if (!fields) return Fail(fields.error());

  Response response{fields->Code, std::move(fields->Msg), std::move(fields->Message), nullptr, document};
  if (document->is_object()) {
    // "data" takes any value; like every field, the last matching key wins.
    for (const auto& [key, value] : document->get_ref<const json::Value::object_t&>()) {
      if (json::detail::KeyEquals(key, "data", true)) response.Data = &value;
    }
    if (response.Data && response.Data->is_null()) response.Data = nullptr;
  }
  return response;
}

}  // namespace velk
