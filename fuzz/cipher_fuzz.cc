// Stored account fields: Base64 text, deciphered and unpadded. Also checks
// that enciphering any text deciphers back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/crypto/base64.h"
#include "util/crypto/cipher.h"

namespace {
constexpr std::string_view kKey = "0123456789abcdef";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto bytes = velk::base64::Decode(input)) (void)velk::base64::Encode(*bytes);
  if (velk::base64::Decode(velk::base64::Encode(input)) != input) std::abort();

  (void)velk::AesDecryptCBC(input, kKey);
  (void)velk::crypto_detail::Pkcs5Unpad(input);

  auto stored = velk::AesEncryptCBC(input, kKey);
  if (!stored) std::abort();
  auto plain = velk::AesDecryptCBC(*stored, kKey);
  if (!plain || *plain != input) std::abort();
  return 0;
}
