#include "service/envelope.h"

#include <utility>

#include "util/text/ascii.h"

namespace velk {
namespace {

// The envelope never looks at the members beside its own.
bool IgnoredByEnvelope(std::string_view key) { return !IsEnvelopeKey(key); }

}  // namespace

bool IsEnvelopeKey(std::string_view key) {
  std::size_t next = 0;
  return json::MatchKey(json::kKeys<EnvelopeFields>, key, next) >= 0 ||
         EqualsIgnoringAsciiCase(key, EnvelopeFields::kPayloadKey);
}

Result<Response> ReadEnvelope(std::string_view body) {
  auto parsed = json::Parse(body);
  if (!parsed) {
    // A number too large for a double fails the parser wherever it stands,
    // but not the envelope outside its own members. A body that fails for
    // other reasons too keeps the parser's first word.
    auto lenient = json::Parse(body, IgnoredByEnvelope);
    if (!lenient) return Fail(parsed.error());
    parsed = std::move(lenient);
  }
  return ReadParsedEnvelope(std::move(*parsed));
}

Result<Response> ReadParsedEnvelope(json::Value parsed) {
  auto document = json::Share(std::move(parsed));
  auto fields = json::DecodeValue<EnvelopeFields>(*document, json::Source::kDocument);
  if (!fields) return Fail(fields.error());

  Response response{fields->code, std::move(fields->msg), std::move(fields->message), nullptr, document};
  if (document->is_object()) {
    // "data" takes any value; like every field, the last matching key wins.
    for (const auto& [key, value] : document->get_ref<const json::Value::object_t&>()) {
      if (EqualsIgnoringAsciiCase(key, EnvelopeFields::kPayloadKey)) response.data = &value;
    }
    if (response.data && response.data->is_null()) response.data = nullptr;
  }
  return response;
}

}  // namespace velk
