// A cipher for short texts kept at rest: AES-CBC with the key's first 16
// bytes as IV, PKCS#5 padding and a Base64 stored form; and the MD5 digest
// in hex.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace velk {

// Enciphers plain under a 16-, 24- or 32-byte key; returns the Base64 text.
Result<std::string> AesEncryptCBC(std::string_view plain, std::string_view key);

// Inverse of AesEncryptCBC; a malformed stored text is an error.
Result<std::string> AesDecryptCBC(std::string_view stored, std::string_view key);

// The MD5 digest of the text's bytes as 32 lower-case hex digits. Fails only
// when the crypto library cannot digest at all.
Result<std::string> Md5Hex(std::string_view text);

// The cipher's own padding; exposed for its tests only.
namespace crypto_detail {

// Appends n bytes of value n, 1 <= n <= block_size (1..255).
std::string Pkcs5Pad(std::string_view data, int block_size);

// Drops the padding that the last byte announces; 0 or above 16 is malformed.
Result<std::string> Pkcs5Unpad(std::string_view data);

}  // namespace crypto_detail
}  // namespace velk
