// Reply bodies as the peers might send them: the envelope, the bilingual
// error texts and the data decoded into every record a reply can carry.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "models/account_record.h"
#include "models/catalogue.h"
#include "models/endpoint_pair.h"
#include "models/node.h"
#include "models/token_info.h"
#include "service/envelope.h"
#include "util/json/json.h"

namespace {

template <class T>
void DecodeAs(const velk::Response& response) {
  (void)velk::DecodeData<T>(response);
}

// Flat records are also written back, as the client sends some of them on.
template <class T>
void DecodeAndEncode(const velk::Response& response) {
  if (auto record = velk::DecodeData<T>(response)) (void)velk::json::Encode(*record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  if (auto response = velk::ReadEnvelope(body)) {
    (void)velk::BilingualError<velk::BilingualText>(response->message);
    (void)velk::BilingualError<velk::Language>(response->msg);
    DecodeAndEncode<velk::EndpointPair>(*response);
    DecodeAndEncode<velk::AccountRecord>(*response);
    DecodeAndEncode<velk::TokenInfo>(*response);
    DecodeAs<std::vector<velk::NodeIntegrateInfo>>(*response);
    DecodeAs<velk::ModelPage>(*response);
  }
  // Records that arrive as a whole body or as JSON text inside a field.
  if (auto record = velk::json::Decode<velk::BilingualText>(body)) (void)velk::json::Encode(*record);
  if (auto record = velk::json::Decode<velk::NodeRequest>(body)) (void)velk::json::Encode(*record);
  return 0;
}
