/*
 * Tests AES-CBC encryption of stored values into base64 text, its PKCS#5 padding helpers, and
 * Md5Hex. Encrypt wraps AesEncryptCBC and records a failure instead of aborting, returning an
 * empty text so the caller's own checks fail as well. Together the tests require that encryption
 * is deterministic and that only 16, 24 or 32-byte keys are accepted. Decryption must judge
 * padding by the last deciphered byte alone, and malformed base64 or partial blocks must be
 * refused.
 */
#include "util/crypto/cipher.h"

#include <gtest/gtest.h>

#include "util/crypto/base64.h"

namespace velk {
namespace {

constexpr std::string_view kKey = "q7RkT2vNw9XeB4mZ";

// Two lowercase hex digits per byte, high nibble first, so a cipher block can be compared with
// written-out digits.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The inverse of Hex for even-length input; a trailing odd digit is dropped.
std::string Unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// EXPECT rather than ASSERT, because ASSERT cannot return from a function with a value. On failure
// the test is marked failed and an empty string comes back.
std::string Encrypt(std::string_view plain, std::string_view key = kKey) {
  auto stored = AesEncryptCBC(plain, key);
  EXPECT_TRUE(stored) << stored.error().text;
  return stored.value_or("");
}

TEST(AesCbc, StoredSizeFollowsPaddedLength) {
  struct Row {
    std::size_t n;
    std::size_t chars;
    std::string_view ending;  // empty: no "=" at the end
  };
  // PKCS#5 always adds 1 to 16 bytes, so n bytes seal to 16*(n/16+1) bytes before base64. For
  // example, 17 gives 32 bytes and 44 characters ending in one =, and 48 gives 64 bytes and 88
  // characters ending in ==.
  for (Row row : {Row{0, 24, "=="}, Row{1, 24, "=="}, Row{15, 24, "=="}, Row{16, 44, "="}, Row{17, 44, "="},
                  Row{31, 44, "="}, Row{32, 64, ""}, Row{47, 64, ""}, Row{48, 88, "=="}}) {
    std::string stored = Encrypt(std::string(row.n, 'x'));
    EXPECT_EQ(stored.size(), row.chars) << "n=" << row.n;
    if (row.ending.empty()) {
      EXPECT_NE(stored.back(), '=') << "n=" << row.n;
    } else {
      EXPECT_TRUE(stored.ends_with(row.ending)) << "n=" << row.n << " " << stored;
      // Checks that the padding is exactly that long: the character just before it is not another
      // =.
      EXPECT_NE(stored[stored.size() - row.ending.size() - 1], '=') << "n=" << row.n;
    }
  }
}

TEST(AesCbc, RoundTripsValuesIncludingEmpty) {
  for (std::string_view plain :
       std::initializer_list<std::string_view>{"", "a", "alice", "p@ss w0rd with blanks", "0123456789abcdef",
                                               "名前とパスワード", std::string_view("\0\x10\xff", 3)}) {
    auto back = AesDecryptCBC(Encrypt(plain), kKey);
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(*back, plain);
  }
}

TEST(AesCbc, RoundTripsUnderEveryKeySize) {
  for (std::string_view key : {"0123456789abcdef", "0123456789abcdef01234567", "0123456789abcdef0123456789abcdef"}) {
    std::string stored = Encrypt("secret", key);
    // 16, 24 and 32 bytes are the three accepted key sizes; each must decrypt what it encrypted.
    EXPECT_EQ(AesDecryptCBC(stored, key).value_or("?"), "secret") << key.size();
  }
  // The key size picks the cipher: the same 16-byte prefix gives another text.
  EXPECT_NE(Encrypt("secret", "0123456789abcdef"), Encrypt("secret", "0123456789abcdef01234567"));
}

TEST(AesCbc, IsDeterministicAndSharesPrefixOfSharedFirstBlock) {
  // The same input twice gives the same text, so nothing random enters the cipher.
  EXPECT_EQ(Encrypt("same value"), Encrypt("same value"));
  std::string a = Encrypt("0123456789ABCDEF-first");
  std::string b = Encrypt("0123456789ABCDEF+second, longer");
  // The two plains share their first 16 bytes, so their first cipher blocks match. 21 base64
  // characters carry 15.75 bytes, the most that lie wholly inside that shared block.
  EXPECT_EQ(a.substr(0, 21), b.substr(0, 21));
  EXPECT_NE(a, b);
}

TEST(AesCbc, MatchesKnownAes128Vector) {
  // SP 800-38A F.2.1, first block: key 2b7e..., IV 0001...0f. The cipher's IV
  // is the key itself, so feed P ^ IV ^ key to get E(key, P ^ IV).
  std::string key = Unhex("2b7e151628aed2a6abf7158809cf4f3c");
  std::string iv = Unhex("000102030405060708090a0b0c0d0e0f");
  std::string plain = Unhex("6bc1bee22e409f96e93d7e117393172a");
  for (std::size_t i = 0; i < 16; ++i) plain[i] = static_cast<char>(plain[i] ^ iv[i] ^ key[i]);
  auto sealed = base64::Decode(Encrypt(plain, key));
  ASSERT_TRUE(sealed);
  // 16 bytes of plain seal to 32 bytes: the block itself and one full block of padding. Only the
  // first is compared with the expected digits.
  ASSERT_EQ(sealed->size(), 32u);
  EXPECT_EQ(Hex(sealed->substr(0, 16)), "7649abac8119b246cee98e9b12e9197d");
}

TEST(AesCbc, RejectsWrongKeySizes) {
  std::string stored = Encrypt("value");
  // Sizes on either side of 16, 24 and 32, plus 0 and 64; both encryption and decryption must
  // refuse them.
  for (std::size_t size : {0u, 1u, 15u, 17u, 23u, 25u, 31u, 33u, 64u}) {
    std::string key(size, 'k');
    auto sealed = AesEncryptCBC("value", key);
    EXPECT_FALSE(sealed) << size;
    EXPECT_FALSE(AesDecryptCBC(stored, key)) << size;
  }
}

TEST(AesCbc, RejectsMalformedStoredText) {
  std::string stored = Encrypt("alice");  // 24 characters, ends in "=="
  ASSERT_EQ(stored.size(), 24u);
  for (std::string text : {
           std::string(""),
           std::string("QUJD"),                             // 3 bytes: no whole block
           stored.substr(0, 10) + " " + stored.substr(11),  // a blank
           stored.substr(0, 10) + "*" + stored.substr(11),  // outside the alphabet
           stored.substr(0, 22),                            // "==" missing
           stored + stored,                                 // text after the padding
           base64::Encode(std::string(17, 'x')),            // not whole blocks
       }) {
    // Each variant comes from a valid text, so it fails for its one named flaw alone.
    EXPECT_FALSE(AesDecryptCBC(text, kKey)) << text;
  }
}

TEST(AesCbc, LineBreakInStoredTextIsSkipped) {
  std::string stored = Encrypt("alice");
  for (std::string_view brk : {"\n", "\r\n", "\r"}) {
    // The cut at 12 falls between base64 groups, and a lone \r is accepted here as well as \n and
    // \r\n.
    std::string broken = stored.substr(0, 12) + std::string(brk) + stored.substr(12);
    EXPECT_EQ(AesDecryptCBC(broken, kKey).value_or("?"), "alice");
  }
}

// The first block of a 16-byte value deciphers to that value alone, so its
// last byte is what Pkcs5Unpad sees.
std::string FirstBlockOf(std::string_view plain16) {
  auto sealed = base64::Decode(Encrypt(plain16));
  EXPECT_TRUE(sealed);
  // Keeping only the first block leaves no padding block, so the deciphered text is plain16 itself
  // and its last byte serves as the padding count. A failed decode falls back to zeros so the
  // helper still returns 24 characters.
  return base64::Encode(sealed.value_or(std::string(32, '\0')).substr(0, 16));
}

TEST(AesCbc, LastDecipheredByteOutOfRangeIsMalformed) {
  // 0 and 17 (0x11) lie just outside 1..16 and 0xff lies far outside; each makes the value
  // malformed.
  EXPECT_FALSE(AesDecryptCBC(FirstBlockOf(std::string(15, 'a') + '\0'), kKey));
  EXPECT_FALSE(AesDecryptCBC(FirstBlockOf(std::string(15, 'a') + '\x11'), kKey));
  EXPECT_FALSE(AesDecryptCBC(FirstBlockOf(std::string(15, 'a') + '\xff'), kKey));
  // 16 is in range and drops the whole block; only the last byte is examined.
  EXPECT_EQ(AesDecryptCBC(FirstBlockOf(std::string(15, 'a') + '\x10'), kKey).value_or("?"), "");
  // A last byte of 3 drops three bytes: the byte 3 and the final two a's, which leaves 13 a's.
  EXPECT_EQ(AesDecryptCBC(FirstBlockOf(std::string(15, 'a') + '\x03'), kKey).value_or("?"), std::string(13, 'a'));
}

TEST(AesCbc, OtherKeyFailsOrGivesOtherBytes) {
  std::string stored = Encrypt("alice");
  auto other = AesDecryptCBC(stored, "ZZZZZZZZZZZZZZZZ");
  // Either outcome passes, because a wrong key may still leave a last byte that reads as valid
  // padding.
  EXPECT_TRUE(!other || *other != "alice");
}

TEST(AesCbc, ArbitraryStoredTextIsAValueOrAnError) {
  // Stored texts come from another process; under the sanitizers this shows
  // that no text, however garbled, reads outside its buffers.
  constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/====\r\n *\xff";
  std::uint32_t seed = 12345;
  // A linear congruential step makes the inputs the same on every run, and only the upper 16 bits
  // are used.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  std::string valid = Encrypt("alice");
  for (int round = 0; round < 3000; ++round) {
    // Odd rounds change up to three characters of a valid text, while even rounds build 0 to 69
    // random characters starting from empty.
    std::string text = round % 2 ? valid : std::string();
    for (std::uint32_t n = next() % 4; n > 0 && !text.empty(); --n)
      text[next() % text.size()] = kChars[next() % kChars.size()];
    for (std::uint32_t n = round % 2 ? 0 : next() % 70; n > 0; --n) text += kChars[next() % kChars.size()];
    // Whatever decrypts must have been nonempty whole blocks of valid base64. The plain is shorter
    // than the sealed bytes, because at least one padding byte is removed.
    if (auto plain = AesDecryptCBC(text, kKey)) {
      auto sealed = base64::Decode(text);
      ASSERT_TRUE(sealed) << text;
      EXPECT_TRUE(!sealed->empty() && sealed->size() % 16 == 0) << text;
      EXPECT_LT(plain->size(), sealed->size());
    }
  }
}

TEST(Pkcs5, PadsToWholeBlocks) {
  using crypto_detail::Pkcs5Pad;
  // Padding is never empty, so an empty input becomes one full block of 16s.
  EXPECT_EQ(Pkcs5Pad("", 16), std::string(16, '\x10'));
  EXPECT_EQ(Pkcs5Pad("a", 16), "a" + std::string(15, '\x0f'));
  EXPECT_EQ(Pkcs5Pad(std::string(15, 'a'), 16), std::string(15, 'a') + '\x01');
  EXPECT_EQ(Pkcs5Pad(std::string(16, 'a'), 16), std::string(16, 'a') + std::string(16, '\x10'));
  EXPECT_EQ(Pkcs5Pad("abc", 8), "abc" + std::string(5, '\x05'));
}

TEST(Pkcs5, UnpadsByLastByteOnly) {
  using crypto_detail::Pkcs5Unpad;
  EXPECT_EQ(Pkcs5Unpad("abc\x03\x03\x03").value_or("?"), "abc");
  EXPECT_EQ(Pkcs5Unpad("abc\x07\x01\x03").value_or("?"), "abc");  // earlier bytes not compared
  EXPECT_EQ(Pkcs5Unpad(std::string(16, '\x10')).value_or("?"), "");
  EXPECT_FALSE(Pkcs5Unpad(std::string("abc\0", 4)));
  // The byte 0x11 (17) exceeds the block size of 16, even though 32 bytes would hold that much
  // padding.
  EXPECT_FALSE(Pkcs5Unpad(std::string(32, '\x11')));
  EXPECT_FALSE(Pkcs5Unpad(""));
  EXPECT_FALSE(Pkcs5Unpad("ab\x05"));  // more padding than bytes
}

TEST(Md5Hex, MatchesRfc1321Suite) {
  struct Row {
    std::string_view text;
    std::string_view digest;
  };
  for (Row row : {
           Row{"", "d41d8cd98f00b204e9800998ecf8427e"},
           Row{"a", "0cc175b9c0f1b6a831c399e269772661"},
           Row{"abc", "900150983cd24fb0d6963f7d28e17f72"},
           Row{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
           Row{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
           Row{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
           Row{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
               "57edf4a22be3c955ac49da2e2107b67a"},
       }) {
    // value_or("?") turns a failed digest into a plain mismatch rather than an exception.
    EXPECT_EQ(Md5Hex(row.text).value_or("?"), row.digest) << row.text;
  }
}

TEST(Md5Hex, DigestsBytesUnchanged) {
  // Nothing trimmed: surrounding blanks change the digest.
  EXPECT_NE(Md5Hex(" abc").value_or("?"), Md5Hex("abc").value_or("?"));
  // Multibyte UTF-8 plus a stray 0xff byte: any bytes are accepted and yield 32 lowercase hex
  // digits.
  auto digest = Md5Hex("пароль\xff");
  ASSERT_TRUE(digest);
  ASSERT_EQ(digest->size(), 32u);
  EXPECT_EQ(digest->find_first_not_of("0123456789abcdef"), std::string::npos) << *digest;
}

}  // namespace
}  // namespace velk
