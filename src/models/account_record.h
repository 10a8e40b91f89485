// The account record: built by the login command, kept (enciphered) by the
// local management service, sent in a remote log-in.
#pragma once

#include <string>
#include <tuple>

#include "util/json/json.h"

namespace velk {

struct AccountRecord {
  std::string account;
  std::string password;
  std::string server_address;
  static constexpr auto kFields =
      std::tuple{json::field("account", &AccountRecord::account), json::field("password", &AccountRecord::password),
                 json::field("server_address", &AccountRecord::server_address)};
};

}  // namespace velk
