/*
 * Reads the endpoint configuration from the local service and returns the build-time defaults on
 * any transport, status, body, envelope or decoding failure, so it never reports an error.
 */
#include "service/endpoint.h"

#include "service/auth.h"
#include "util/envelope.h"
#include "util/http.h"
#include "util/local_url.h"

namespace velk {

TrellaneConf auth::ReadEndpoint() const {
  auto reply = http::Send({.method = "GET", .url = LocalUrl("/api/v1/trellane/endpoint")});
  if (!reply || reply->head.status != 200 || reply->body_error) return defaultConf;
  auto envelope = ReadEnvelope(reply->body);
  if (!envelope || envelope->code != 200) return defaultConf;
  auto conf = DecodeData<TrellaneConf>(*envelope);
  if (!conf) return defaultConf;
  return *conf;
}

}  // namespace velk
