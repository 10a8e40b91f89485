#pragma once

#include <string>

#include "util/json.h"

namespace velk {

// The account record: typed by the user, stored enciphered, sent at log-in.
struct LoginEnv {
  std::string Account;
  std::string Password;
  std::string ServerAddress;
  static constexpr auto kFields = std::tuple{json::field("account", &LoginEnv::Account),
                                             json::field("password", &LoginEnv::Password),
                                             json::field("server_address", &LoginEnv::ServerAddress)};
};

}  // namespace velk
