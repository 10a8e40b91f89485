// The account service: endpoint pair, stored account, sign-in and token.
#pragma once

#include "models/trellane_conf.h"

namespace velk {

class auth {
 public:
  // The endpoint pair the local service reports, or the whole built-in
  // pair when it reports none; never fails, prints nothing.
  TrellaneConf ReadEndpoint() const;
};

// Makes the one account service object; run once at start-up.
auth* newAuth();

// The account service for the whole run, made by newAuth.
extern auth* AuthService;

}  // namespace velk
