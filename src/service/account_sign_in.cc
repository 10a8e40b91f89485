// The account service's remote sign-in and the access token it grants.
#include "service/account_key.h"
#include "service/account_service.h"
#include "service/auth_status_error.h"
#include "service/envelope.h"
#include "service/remote_request.h"
#include "service/service_errors.h"
#include "service/service_url.h"
#include "util/crypto/cipher.h"
#include "util/http/client.h"

namespace velk {

std::expected<TokenInfo, AccountService::LoginFailure> AccountService::SignIn(AccountRecord record,
                                                                              const EndpointPair& endpoints) const {
  auto unreadable = [] { return std::unexpected(LoginFailure{kInvalidAccountError}); };
  // Without the digest the typed password would go out as it stands.
  auto digest = Md5Hex(record.password);
  if (!digest) {
    return std::unexpected(
        LoginFailure{Error{"Cannot sign in without the password's MD5 digest: " + digest.error().text}});
  }
  record.password = std::move(*digest);
  record.server_address = endpoints.model_endpoint;

  auto reply = http::Send(ToRemoteService({.method = "POST",
                                           .url = RemoteUrl(endpoints.auth_endpoint, "/api/v1/user/login"),
                                           .headers = {{"Content-Type", "application/json"}},
                                           .body = json::Encode(record)}));
  if (!reply) return std::unexpected(LoginFailure{kNetworkError});
  if (long status = reply->head.status; status != 200) {
    return std::unexpected(LoginFailure{AuthStatusError(status), status == 401 || status == 403});
  }
  if (reply->body_error) return unreadable();
  auto envelope = ReadEnvelope(reply->body);
  if (!envelope) return unreadable();
  if (envelope->code != 200) {
    return std::unexpected(LoginFailure{BilingualError<BilingualText>(envelope->message), true});
  }
  auto token = DecodeData<TokenInfo>(*envelope);
  if (!token) return unreadable();
  return *token;
}

Status AccountService::Login(AccountRecord record) const {
  // A bad key setting would only show once the account is stored; say so
  // before the credentials go anywhere.
  auto key = AccountKey();
  if (!key) return Fail(key.error());
  auto token = SignIn(record, ReadEndpoints());
  if (!token) return Fail(token.error().error);
  return WriteAccountUnder(std::move(record), *key);
}

Result<TokenInfo> AccountService::GetToken() const {
  // A bad key setting is the user's configuration, not a bad account.
  auto key = AccountKey();
  if (!key) return Fail(key.error());
  auto stored = ReadAccountUnder(*key);
  if (!stored) return Fail(kInvalidAccountError);
  auto token = SignIn(std::move(*stored), ReadEndpoints());
  if (token) return *token;
  // Only a refusal by the service means the stored account is bad; a network
  // fault or a garbled reply says nothing about it, so it stays.
  if (token.error().refused) (void)CleanAccount();
  return Fail(token.error().error);
}

}  // namespace velk
