// The account the local service keeps for a user who has signed in before.
#pragma once

#include <string>

namespace velk::test {

// The stored record for user123 / word579, both fields encrypted with the
// machine's account key, as the local service hands it back.
std::string StoredAccount();

}  // namespace velk::test
