/*
 * Seals short texts with AES-CBC, using the key's first 16 bytes as the IV. Encryption applies
 * PKCS#5 padding itself, runs OpenSSL with its own padding off, and Base64-encodes the blocks.
 * Decryption Base64-decodes, checks the block shape, runs CBC back and strips the padding. Md5Hex
 * digests with a one-shot EVP call.
 */
#include "util/crypto/cipher.h"

#include <openssl/evp.h>

#include <limits>
#include <memory>

#include "util/crypto/base64.h"
#include "util/text/ascii.h"

namespace velk {
namespace {

constexpr int kBlockSize = 16;

// Frees the context on every return path of RunCbc.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

Result<const EVP_CIPHER*> CipherFor(std::string_view key) {
  switch (key.size()) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: return Fail("crypto/aes: invalid key size " + std::to_string(key.size()));
  }
}

// Runs the whole input through CBC without OpenSSL's padding; the input is
// whole blocks, so the output has the same length.
Result<std::string> RunCbc(std::string_view input, std::string_view key, bool encrypt) {
  auto cipher = CipherFor(key);
  if (!cipher) return Fail(cipher.error());
  // EVP takes int lengths and may write one block past the input, so the input must stay a block
  // below INT_MAX.
  if (input.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() - kBlockSize)) {
    return Fail("crypto/aes: value too long");
  }
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return Fail("crypto/aes: cannot allocate cipher context");
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  // The key pointer doubles as the IV; EVP reads the cipher's 16-byte IV length from it.
  if (EVP_CipherInit_ex(ctx.get(), *cipher, nullptr, k, k, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    return Fail("crypto/aes: cannot set up cipher");
  }
  // Leaves one spare block for Update plus Final; with padding off the output matches the input,
  // and the resize below trims the spare.
  std::string out(input.size() + kBlockSize, '\0');
  int written = 0;
  int final_written = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), o + written, &final_written) != 1) {
    return Fail("crypto/aes: cipher failed");
  }
  out.resize(static_cast<std::size_t>(written + final_written));
  return out;
}

}  // namespace

namespace crypto_detail {

std::string Pkcs5Pad(std::string_view data, int block_size) {
  // n runs from 1 to block_size: 20 bytes in 16-byte blocks gain 12 bytes of value 12, and 16
  // bytes gain a whole block of 16.
  int n = block_size - static_cast<int>(data.size() % static_cast<std::size_t>(block_size));
  std::string out(data);
  out.append(static_cast<std::size_t>(n), static_cast<char>(n));
  return out;
}

Result<std::string> Pkcs5Unpad(std::string_view data) {
  if (data.empty()) return Fail("crypto/aes: malformed value");
  auto n = static_cast<unsigned char>(data.back());
  // An n above the data length would reach back past the start of the data.
  if (n == 0 || n > kBlockSize || n > data.size()) return Fail("crypto/aes: malformed value");
  return std::string(data.substr(0, data.size() - n));
}

}  // namespace crypto_detail

Result<std::string> AesEncryptCBC(std::string_view plain, std::string_view key) {
  if (auto cipher = CipherFor(key); !cipher) return Fail(cipher.error());
  auto sealed = RunCbc(crypto_detail::Pkcs5Pad(plain, kBlockSize), key, true);
  if (!sealed) return Fail(sealed.error());
  return base64::Encode(*sealed);
}

Result<std::string> Md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // Only a crippled library (MD5 disabled) gets here; better an error than
  // an empty digest sent as a password.
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1) {
    return Fail("MD5 is unavailable in the crypto library");
  }
  std::string out;
  out.reserve(2 * size);
  for (unsigned int i = 0; i < size; ++i) AppendLowerHex(out, digest[i]);
  return out;
}

Result<std::string> AesDecryptCBC(std::string_view stored, std::string_view key) {
  // Base64 errors are reported first, then the key size, then the block shape.
  auto sealed = base64::Decode(stored);
  if (!sealed) return Fail(sealed.error());
  if (auto cipher = CipherFor(key); !cipher) return Fail(cipher.error());
  // Padding makes every sealed text at least one block long, so an empty one is malformed.
  if (sealed->empty() || sealed->size() % kBlockSize != 0) {
    return Fail("crypto/aes: ciphertext is not a whole number of blocks");
  }
  auto padded = RunCbc(*sealed, key, false);
  if (!padded) return Fail(padded.error());
  return crypto_detail::Pkcs5Unpad(*padded);
}

}  // namespace velk
