// The account service: endpoint pair, stored account, sign-in and token.
#pragma once

#include <string>

#include "models/account_record.h"
#include "models/endpoint_pair.h"
#include "models/token_info.h"
#include "util/error.h"

namespace velk {

class AccountService {
 public:
  // The endpoint pair the local service reports, or the whole built-in
  // pair when it reports none; never fails, prints nothing.
  EndpointPair ReadEndpoints() const;

  // The stored account at the local service; user name and password travel
  // enciphered under the account key, each on its own.
  Status WriteAccount(AccountRecord record) const;
  Result<AccountRecord> ReadAccount() const;
  Status CleanAccount() const;

  // Signs in remotely and, once granted, stores the account as given.
  Status Login(AccountRecord record) const;

  // A fresh access token from a log-in with the stored account. Any failure
  // to read that account gives kInvalidAccountError; otherwise the log-in's
  // error comes back unchanged. The stored account is deleted only when the
  // authentication service answered and refused it (HTTP 401 or 403, or a
  // refusal in the envelope), never for a network fault.
  Result<TokenInfo> GetToken() const;

 private:
  struct LoginFailure {
    Error error;
    bool refused = false;  // the service answered and turned the account down
  };

  // The stored account, enciphered or deciphered under `key`, the account key
  // already checked.
  Status WriteAccountUnder(AccountRecord record, const std::string& key) const;
  Result<AccountRecord> ReadAccountUnder(const std::string& key) const;

  // The remote log-in: the password digested, the model endpoint as server
  // address, posted to the authentication endpoint.
  std::expected<TokenInfo, LoginFailure> SignIn(AccountRecord record, const EndpointPair& endpoints) const;
};

}  // namespace velk
