// The account service's endpoint pair and stored account, both kept by the
// local management service.
#include "service/account_service.h"
#include "service/account_key.h"
#include "service/auth_status_error.h"
#include "service/default_endpoints.h"
#include "service/envelope.h"
#include "service/service_url.h"
#include "util/crypto/cipher.h"
#include "util/http/client.h"

namespace velk {
namespace {

// Path for storing, reading and deleting the account at the local service.
constexpr std::string_view kAccountPath = "/api/v1/trellane/account";

}  // namespace

EndpointPair AccountService::ReadEndpoints() const {
  auto reply = http::Send({.method = "GET", .url = LocalUrl("/api/v1/trellane/endpoint")});
  // A transport failure, non-200 status, unreadable body, bad envelope, non-200 code or
  // undecodable data each give the built-in pair, so a partly good reply never yields a mixed
  // pair.
  if (!reply || reply->head.status != 200 || reply->body_error) return kDefaultEndpoints;
  auto envelope = ReadEnvelope(reply->body);
  if (!envelope || envelope->code != 200) return kDefaultEndpoints;
  auto endpoints = DecodeData<EndpointPair>(*envelope);
  if (!endpoints) return kDefaultEndpoints;
  return *endpoints;
}

Status AccountService::WriteAccount(AccountRecord record) const {
  auto key = AccountKey();
  // The key is checked before anything is enciphered or sent.
  if (!key) return Fail(key.error());
  return WriteAccountUnder(std::move(record), *key);
}

Status AccountService::WriteAccountUnder(AccountRecord record, const std::string& key) const {
  // Both fields are enciphered before either is replaced, so if one fails nothing is sent; the
  // record is taken by value, so the caller's plain text is untouched.
  auto account = AesEncryptCBC(record.account, key);
  if (!account) return Fail(account.error());
  auto password = AesEncryptCBC(record.password, key);
  if (!password) return Fail(password.error());
  record.account = std::move(*account);
  record.password = std::move(*password);

  auto reply = http::Send({.method = "POST",
                           .url = LocalUrl(kAccountPath),
                           .headers = {{"Content-Type", "application/json"}},
                           .body = json::Encode(record),
                           .body_policy = http::BodyPolicy::kNever});
  if (!reply) return Fail(reply.error());
  // Any non-200 from the local service is reported through AuthStatusError.
  if (reply->head.status != 200) return Fail(AuthStatusError(reply->head.status));
  return {};
}

Result<AccountRecord> AccountService::ReadAccount() const {
  // The key is checked first so that a bad setting sends nothing.
  auto key = AccountKey();
  if (!key) return Fail(key.error());
  return ReadAccountUnder(*key);
}

Result<AccountRecord> AccountService::ReadAccountUnder(const std::string& key) const {
  auto reply = http::Send({.method = "GET", .url = LocalUrl(kAccountPath)});
  if (!reply) return Fail(reply.error());
  // The status is checked before the body, so a failed request reports its status even when the
  // body is also unreadable; a non-200 envelope code reports the envelope's msg.
  if (reply->head.status != 200) return Fail(AuthStatusError(reply->head.status));
  if (reply->body_error) return Fail(*reply->body_error);
  auto envelope = ReadEnvelope(reply->body);
  if (!envelope) return Fail(envelope.error());
  if (envelope->code != 200) return Fail(envelope->msg);
  auto stored = DecodeData<AccountRecord>(*envelope);
  if (!stored) return Fail(stored.error());

  // Each field is deciphered on its own; if either fails, as with an account stored under another
  // key, the whole read fails.
  auto account = AesDecryptCBC(stored->account, key);
  if (!account) return Fail(account.error());
  auto password = AesDecryptCBC(stored->password, key);
  if (!password) return Fail(password.error());
  stored->account = std::move(*account);
  stored->password = std::move(*password);
  return stored;
}

Status AccountService::CleanAccount() const {
  // Only the status is reported; GetToken discards it.
  auto reply = http::Send({.method = "DELETE", .url = LocalUrl(kAccountPath), .body_policy = http::BodyPolicy::kNever});
  if (!reply) return Fail(reply.error());
  if (reply->head.status != 200) return Fail(AuthStatusError(reply->head.status));
  return {};
}

}  // namespace velk
