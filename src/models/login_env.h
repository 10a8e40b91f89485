// The account record: built by the login command, kept (enciphered) by the
// local management service, sent in a remote log-in.
#pragma once

#include <string>
#include <tuple>

#include "util/json.h"

namespace velk {

struct LoginEnv {
  std::string Account;
  std::string Password;
  std::string ServerAddress;
  static constexpr auto kFields = std::tuple{json::field("account", &LoginEnv::Account),
                                             json::field("password", &LoginEnv::Password),
                                             json::field("server_address", &LoginEnv::ServerAddress)};
};

}  // namespace velk
