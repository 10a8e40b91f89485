/*
 * Builds the stored account record by encrypting both fixed credentials under the machine's
 * account key, with an empty server address.
 */
#include "support/stored_account.h"

#include "util/account_key.h"
#include "util/crypto.h"

namespace velk::test {

std::string StoredAccount() {
  std::string key = *AccountKey();
  return "{\"account\":\"" + *AesEncryptCBC("user123", key) + "\",\"password\":\"" + *AesEncryptCBC("word579", key) +
         "\",\"server_address\":\"\"}";
}

}  // namespace velk::test
