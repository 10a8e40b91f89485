/*
 * Checks AccountKey, which reads VELK_ACCOUNT_KEY on every call. An unset or empty variable gives
 * a built-in 16-character key, sixteen ASCII letters and digits replace that key, and anything
 * else is refused with a fixed message.
 */
#include "service/account_key.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "util/crypto/cipher.h"

namespace velk {
namespace {

constexpr const char* kVar = "VELK_ACCOUNT_KEY";

// Restores the variable as the test found it.
class AccountKeyFromEnv : public ::testing::Test {
 protected:
  // Clears the variable so each test starts from the built-in key.
  void SetUp() override {
    if (const char* v = std::getenv(kVar)) saved_ = v;
    unsetenv(kVar);
  }
  void TearDown() override {
    if (saved_) {
      setenv(kVar, saved_->c_str(), 1);
    } else {
      unsetenv(kVar);
    }
  }
  std::optional<std::string> saved_;
};

// True only for exactly 16 ASCII letters and digits.
bool IsAlnum16(const std::string& key) {
  if (key.size() != 16) return false;
  for (char c : key) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

TEST_F(AccountKeyFromEnv, UnsetOrEmptyGivesBuiltInKey) {
  auto built_in = AccountKey();
  ASSERT_TRUE(built_in) << built_in.error().text;
  EXPECT_TRUE(IsAlnum16(*built_in)) << *built_in;
  setenv(kVar, "", 1);
  // value_or turns a failure into a mismatch instead of a crash.
  EXPECT_EQ(AccountKey().value_or("?"), *built_in);
  // It is a working AES-128 key.
  auto stored = AesEncryptCBC("alice", *built_in);
  ASSERT_TRUE(stored);
  EXPECT_EQ(AesDecryptCBC(*stored, *built_in).value_or("?"), "alice");
}

TEST_F(AccountKeyFromEnv, ValidSettingReplacesBuiltInKey) {
  setenv(kVar, "Abcdefgh01234567", 1);
  EXPECT_EQ(AccountKey().value_or("?"), "Abcdefgh01234567");
  setenv(kVar, "ZZZZZZZZZZZZZZZZ", 1);  // read afresh on each call
  EXPECT_EQ(AccountKey().value_or("?"), "ZZZZZZZZZZZZZZZZ");
}

TEST_F(AccountKeyFromEnv, InvalidSettingIsRefused) {
  // These are refused: too short, 17 characters, a dash, a blank, a trailing non-ASCII byte, and a
  // trailing blank.
  for (const char* value : {"short", "Abcdefgh012345678", "Abcdefgh0123456-", "Abcdefgh 1234567", "Abcdefgh0123456\xc3",
                            "Abcdefgh01234567 "}) {
    setenv(kVar, value, 1);
    auto key = AccountKey();
    ASSERT_FALSE(key) << value;
    EXPECT_EQ(key.error().text, "VELK_ACCOUNT_KEY must be 16 letters and digits");
  }
}

}  // namespace
}  // namespace velk
