#include "util/str.h"

#include <openssl/evp.h>

namespace velk {

Result<std::string> Md5Str(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // Only a crippled library (MD5 disabled) gets here; better an error than
  // an empty digest sent as a password.
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1) {
    return Fail("MD5 is unavailable in the crypto library");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * size);
  for (unsigned int i = 0; i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0f];
  }
  return out;
}

}  // namespace velk
