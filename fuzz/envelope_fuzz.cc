// Reply bodies as the peers might send them: the envelope, the bilingual
// error texts and the data decoded into every record a reply can carry.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "models/login_env.h"
#include "models/node.h"
#include "models/token_info.h"
#include "models/trellane_conf.h"
#include "util/envelope.h"
#include "util/json.h"

namespace {

template <class T>
void DecodeAs(const velk::Response& response) {
  if (auto record = velk::DecodeData<T>(response)) {
    if constexpr (velk::json::Record<T>) (void)velk::json::Encode(*record);
  }
}

template <class T>
void DecodeBody(std::string_view body) {
  if (auto record = velk::json::Decode<T>(body)) (void)velk::json::Encode(*record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  if (auto response = velk::ReadEnvelope(body)) {
    (void)velk::BilingualError<velk::ErrMessage>(response->Message);
    (void)velk::BilingualError<velk::Language>(response->Msg);
    DecodeAs<velk::TrellaneConf>(*response);
    DecodeAs<velk::LoginEnv>(*response);
    DecodeAs<velk::TokenInfo>(*response);
    DecodeAs<std::vector<velk::NodeIntegrateInfo>>(*response);
  }
  // Records that arrive as a whole body or as JSON text inside a field.
  DecodeBody<velk::ErrMessage>(body);
  DecodeBody<velk::NodeRequest>(body);
  return 0;
}
