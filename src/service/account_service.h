// The account service: endpoint pair, stored account, sign-in and token.
#pragma once

#include <string>

#include "models/login_env.h"
#include "models/token_info.h"
#include "models/trellane_conf.h"
#include "util/error.h"

namespace velk {

class AccountService {
 public:
  // The endpoint pair the local service reports, or the whole built-in
  // pair when it reports none; never fails, prints nothing.
  TrellaneConf ReadEndpoint() const;

  // The stored account at the local service; user name and password travel
  // enciphered under the account key, each on its own.
  Status WriteAccount(LoginEnv env) const;
  Result<LoginEnv> ReadAccount() const;
  Status CleanAccount() const;

  // Signs in remotely and, once granted, stores the account as given.
  Status Login(LoginEnv env) const;

  // A fresh access token from a log-in with the stored account. Any failure
  // to read that account gives ErrInvalidAccount; otherwise the log-in's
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
  Status WriteAccountUnder(LoginEnv env, const std::string& key) const;
  Result<LoginEnv> ReadAccountUnder(const std::string& key) const;

  // The remote log-in: the password digested, the model endpoint as server
  // address, posted to the authentication endpoint.
  std::expected<TokenInfo, LoginFailure> SignIn(LoginEnv env, const TrellaneConf& conf) const;
};

}  // namespace velk
