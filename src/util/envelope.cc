#include "util/envelope.h"

#include <optional>

namespace velk {
namespace {

// The envelope's own fields; "data" is kept as a reference into the document.
struct EnvelopeFields {
  std::int64_t code = 0;
  std::string msg;
  std::string message;
  static constexpr auto kFields =
      std::tuple{json::field("code", &EnvelopeFields::code), json::field("msg", &EnvelopeFields::msg),
                 json::field("message", &EnvelopeFields::message)};
};

bool IsEnvelopeKey(std::string_view key) {
  for (std::string_view own : {"code", "msg", "message", "data"}) {
    if (json::detail::KeyEquals(key, own, true)) return true;
  }
  return false;
}

// A whole JSON number, nothing before or after it.
bool IsNumberToken(std::string_view t) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.' && (++i, !digits())) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

bool IsNumberOverflow(std::string_view token) {
  if (!IsNumberToken(token)) return false;
  try {
    [[maybe_unused]] auto value = json::Value::parse(token);
  } catch (const nlohmann::json::out_of_range&) {
    return true;
  } catch (const nlohmann::json::exception&) {
  }
  return false;
}

// The parser fails on a number too large for a double wherever it stands,
// but the envelope never looks at the keys beside its own four. Gives the
// body with each such number under one of those keys written as 0 (padded
// with blanks, so positions stay), or nothing when there is none. Only the
// token changes, never the structure, so the mended text is valid JSON
// exactly when the body was valid but for those numbers.
std::optional<std::string> MendSkippedOverflow(std::string_view body) {
  std::string out(body);
  bool mended = false;
  int depth = 0;
  bool at_key = false;   // the next text at depth 1 is a key
  bool skipped = false;  // the current top-level member is none of the four
  auto is_word = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
           c == '-';
  };
  // The parser passes over a byte order mark at the very start.
  std::size_t i = body.find_first_not_of(" \t\r\n", body.starts_with("\xEF\xBB\xBF") ? 3 : 0);
  if (i == std::string_view::npos || body[i] != '{') return std::nullopt;
  while (i < body.size()) {
    const char c = body[i];
    if (c == '"') {
      std::size_t end = i + 1;
      while (end < body.size() && body[end] != '"') end += body[end] == '\\' ? 2 : 1;
      if (end >= body.size()) return std::nullopt;
      if (depth == 1 && at_key) {
        auto key = json::Parse(body.substr(i, end + 1 - i));
        if (!key || !key->is_string()) return std::nullopt;
        skipped = !IsEnvelopeKey(key->get_ref<const std::string&>());
      }
      i = end + 1;
    } else if (is_word(c)) {
      std::size_t end = i;
      while (end < body.size() && is_word(body[end])) ++end;
      std::string_view token = body.substr(i, end - i);
      if (depth >= 1 && !at_key && skipped && IsNumberOverflow(token)) {
        out.replace(i, token.size(), token.size(), ' ');
        out[i] = '0';
        mended = true;
      }
      i = end;
    } else {
      if (c == '{' || c == '[') {
        ++depth;
        at_key = depth == 1;
      } else if (c == '}' || c == ']') {
        --depth;
      } else if (depth == 1 && c == ':') {
        at_key = false;
      } else if (depth == 1 && c == ',') {
        at_key = true;
        skipped = false;
      }
      ++i;
    }
  }
  if (!mended) return std::nullopt;
  return out;
}

}  // namespace

Result<Response> ReadEnvelope(std::string_view body) {
  auto parsed = json::Parse(body);
  if (!parsed) {
    // A body that fails for other reasons too keeps the parser's first word.
    auto mended = MendSkippedOverflow(body);
    auto reparsed = mended ? json::Parse(*mended) : parsed;
    if (!reparsed) return Fail(parsed.error());
    parsed = std::move(reparsed);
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
      if (json::detail::KeyEquals(key, "data", true)) response.data = &value;
    }
    if (response.data && response.data->is_null()) response.data = nullptr;
  }
  return response;
}

}  // namespace velk
