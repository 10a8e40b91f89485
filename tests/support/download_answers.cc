/*
 * Builds the canned answers that download tests give their peers: an account record enciphered
 * with the machine's key, a one-build catalogue, a file URL, and repeatable bytes.
 */
#include "support/download_answers.h"

#include <random>

#include "service/account_key.h"
#include "support/paths.h"
#include "support/scoped_env.h"
#include "util/crypto/cipher.h"

namespace velk::test {

std::string StoredAccount() {
  std::string key = *AccountKey();
  return "{\"account\":\"" + *AesEncryptCBC("user123", key) + "\",\"password\":\"" + *AesEncryptCBC("word579", key) +
         "\",\"server_address\":\"\"}";
}

std::string BuiltInAccountKey() {
  // VELK_ACCOUNT_KEY is unset while AccountKey is read, so the key returned is the one used
  // without that variable.
  ScopedEnv unset("VELK_ACCOUNT_KEY", std::nullopt);
  return *AccountKey();
}

std::string OneBuildCatalogue(const std::string& model_name) {
  return R"({"models":[{"model_name":")" + model_name +
         R"(","performance_reference_info":[{"backend_name":"QNN2.23","precision_name":"FP16",)"
         R"("soc_name":"Qualcomm QCS8550","performance_reference_id":42}]}]})";
}

std::string FileUrlData() { return std::string("\"") + kModelFilePath + "\""; }

std::string RandomBytes(std::size_t n) {
  // The fixed seed makes every call give the same bytes.
  std::mt19937 gen(7);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen());
  return out;
}

}  // namespace velk::test
