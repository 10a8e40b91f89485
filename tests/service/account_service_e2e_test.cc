/*
 * Runs account_service's WriteAccount, ReadAccount and CleanAccount against a Peer on the local
 * port, checking the requests sent and the errors made from the replies. Account and password
 * travel as AES-CBC ciphertext under AccountKey's key, while the server address stays plain. Only
 * HTTP 200 counts as success; any other status becomes "Authentication server is " plus the
 * lower-case reason phrase. An invalid VELK_ACCOUNT_KEY stops every call before it sends anything.
 */
#include <gtest/gtest.h>

#include <functional>

#include "service/account_key.h"
#include "service/services.h"
#include "support/download_answers.h"
#include "support/paths.h"
#include "support/peer.h"
#include "support/scoped_env.h"
#include "util/crypto/cipher.h"
#include "util/json/json.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;

using test::kAccountPath;
// Sixteen letters and digits, so it is a valid setting that differs from the built-in key.
constexpr const char* kOtherKey = "Zx8Yw7Vu6Ts5Rq4P";

// Dereferences without a check, so every text enciphered here must succeed.
std::string Encipher(const std::string& plain, const std::string& key) { return *AesEncryptCBC(plain, key); }

// The "data" of a stored account, as the local service hands it back.
std::string StoredData(const std::string& account, const std::string& password, const std::string& server,
                       const std::string& key) {
  // Enciphers under the key given, so a test can store under a key other than the one the service
  // uses.
  return json::Encode(AccountRecord{Encipher(account, key), Encipher(password, key), server});
}

TEST(WriteAccount, PostsBothFieldsEncipheredAndTheAddressUnchanged) {
  for (const AccountRecord& env : std::vector<AccountRecord>{
           {"user123", "word579", ""},
           {"", "", ""},
           {" name with blanks ", "pässwörd \"<&>\"", "http://kept"},
       }) {
    Peer local(test::kLocalPort);
    // The reply body is ignored; status 200 alone makes the write succeed.
    local.On("POST", kAccountPath, Reply::Json("ignored body"));
    ASSERT_TRUE(account_service.WriteAccount(env)) << env.account;
    auto seen = local.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, kAccountPath);
    EXPECT_EQ(seen[0].Header("Content-Type"), "application/json");
    // The body is compared with a second enciphering of the same text, which matches only because
    // enciphering gives the same bytes for a given text and key.
    std::string key = test::BuiltInAccountKey();
    // Keys in order, every key present, nothing between the tokens.
    EXPECT_EQ(seen[0].body, "{\"account\":\"" + Encipher(env.account, key) + "\",\"password\":\"" +
                                Encipher(env.password, key) + "\",\"server_address\":\"" + env.server_address + "\"}");
    auto stored = json::Decode<AccountRecord>(seen[0].body);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->account, env.account);
    EXPECT_EQ(*AesDecryptCBC(stored->account, key), env.account);
    EXPECT_EQ(*AesDecryptCBC(stored->password, key), env.password);
    EXPECT_EQ(stored->server_address, env.server_address);
    // An empty text still gives one 16-byte block, and base64 of 16 bytes is 4 × ceil(16 / 3) = 24
    // characters.
    if (env.account.empty()) {
      EXPECT_EQ(stored->account.size(), 24u);  // one whole block
    }
  }
}

TEST(WriteAccount, OnlyStatus200CountsAsStored) {
  struct Case {
    int status;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {201, "Authentication server is created"},
           {204, "Authentication server is no content"},
           {500, "Authentication server is internal server error"},
           {599, "Authentication server is "},
       }) {
    Peer local(test::kLocalPort);
    // The body claims code 200, yet the HTTP status alone decides. 599 has no reason phrase, so
    // the text ends after "is ".
    local.On("POST", kAccountPath, Reply::Json("{\"code\":200}", c.status));
    auto status = account_service.WriteAccount({"u", "p", ""});
    ASSERT_FALSE(status) << c.status;
    EXPECT_EQ(status.error().text, c.want);
  }
}

TEST(AccountKeySetting, AValidKeyEnciphersTheStoredForm) {
  test::ScopedEnv key("VELK_ACCOUNT_KEY", kOtherKey);
  Peer local(test::kLocalPort);
  local.On("POST", kAccountPath, Reply::Json(""));
  ASSERT_TRUE(account_service.WriteAccount({"user", "pw", ""}));
  auto stored = json::Decode<AccountRecord>(local.Requests().at(0).body);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*AesDecryptCBC(stored->account, kOtherKey), "user");
  EXPECT_EQ(*AesDecryptCBC(stored->password, kOtherKey), "pw");
  // It differs from the ciphertext under the built-in key, so the setting really took effect.
  EXPECT_NE(stored->account, Encipher("user", test::BuiltInAccountKey()));

  // The read deciphers with the same setting, which is still in force.
  local.On("GET", kAccountPath, Reply::Envelope(200, StoredData("user", "pw", "", kOtherKey)));
  auto read = account_service.ReadAccount();
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->account, "user");
  EXPECT_EQ(read->password, "pw");
}

TEST(AccountKeySetting, AnInvalidKeySendsNothing) {
  for (const char* bad : {"short", "0123456789abcdef0", "0123456789abcde!"}) {
    test::ScopedEnv key("VELK_ACCOUNT_KEY", bad);
    Peer local(test::kLocalPort);
    local.On("POST", kAccountPath, Reply::Json(""));
    local.On("GET", kAccountPath, Reply::Envelope(200, StoredData("u", "p", "", test::BuiltInAccountKey())));
    auto written = account_service.WriteAccount({"u", "p", ""});
    ASSERT_FALSE(written) << bad;
    EXPECT_EQ(written.error().text, "VELK_ACCOUNT_KEY must be 16 letters and digits");
    auto read = account_service.ReadAccount();
    ASSERT_FALSE(read) << bad;
    EXPECT_EQ(read.error().text, "VELK_ACCOUNT_KEY must be 16 letters and digits");
    // The key is checked before any request, for both writing and reading.
    EXPECT_TRUE(local.Requests().empty()) << bad;
  }
}

TEST(ReadAccount, GivesBackWhatWasWritten) {
  Peer local(test::kLocalPort);
  std::string stored;
  local.On("POST", kAccountPath, [&](const test::SeenRequest& r) {
    stored = r.body;
    return Reply::Json("");
  });
  ASSERT_TRUE(account_service.WriteAccount({"ünïcode user", "  pw  ", "http://addr"}));
  // The exact posted body is served back as data, so blanks, non-ASCII letters and the address
  // survive the round trip.
  local.On("GET", kAccountPath, Reply::Envelope(200, stored));
  auto read = account_service.ReadAccount();
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->account, "ünïcode user");
  EXPECT_EQ(read->password, "  pw  ");
  EXPECT_EQ(read->server_address, "http://addr");
  auto seen = local.Requests("GET", kAccountPath);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, "");
}

TEST(ReadAccount, KeysMatchWithoutRegardToCase) {
  std::string key = test::BuiltInAccountKey();
  Peer local(test::kLocalPort);
  // Upper- and mixed-case field names are matched, the unknown field is ignored, and a missing
  // server_address is no error.
  local.On("GET", kAccountPath,
           Reply::Envelope(200, "{\"ACCOUNT\":\"" + Encipher("u", key) + "\",\"Password\":\"" + Encipher("p", key) +
                                    "\",\"other\":1}"));
  auto read = account_service.ReadAccount();
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->account, "u");
  EXPECT_EQ(read->password, "p");
}

TEST(ReadAccount, RefusalsAndBadRepliesFailWithTheirText) {
  std::string key = test::BuiltInAccountKey();
  std::string good = Encipher("u", key);
  struct Case {
    const char* name;
    Reply reply;
    std::optional<std::string> want;  // none: any error
  };
  // A bad HTTP status gives the reason phrase. A refusal in the body gives its msg as it stands,
  // even when that msg is JSON with an en field and even beside a message field; without msg the
  // text is empty. Replies that cannot be decoded or deciphered fail with some error.
  for (const Case& c : std::vector<Case>{
           {"401", Reply::Json("{}", 401), "Authentication server is unauthorized"},
           {"no phrase", Reply::Json("{}", 599), "Authentication server is "},
           {"refusal with plain msg", Reply::Envelope(404, "", "no account"), "no account"},
           {"refusal msg kept whole",
            Reply::Json(R"({"code":500,"msg":"{\"zh\":\"x\",\"en\":\"y\"}","message":"not this"})"),
            R"({"zh":"x","en":"y"})"},
           {"refusal without msg", Reply::Json(R"({"code":1})"), ""},
           {"not json", Reply::Json("not json"), {}},
           {"data of the wrong kind", Reply::Envelope(200, "[]"), {}},
           {"data absent", Reply::Envelope(200), {}},
           {"account not base64", Reply::Envelope(200, R"({"account":"*","password":")" + good + "\"}"), {}},
           {"password not base64", Reply::Envelope(200, R"({"account":")" + good + R"(","password":"!"})"), {}},
       }) {
    Peer local(test::kLocalPort);
    local.On("GET", kAccountPath, c.reply);
    auto read = account_service.ReadAccount();
    ASSERT_FALSE(read) << c.name;
    if (c.want) {
      EXPECT_EQ(read.error().text, *c.want) << c.name;
    }
  }
}

TEST(CleanAccount, SendsABareDeleteAndJudgesOnlyTheStatus) {
  struct Case {
    int status;
    std::string want;  // empty: success
  };
  // The reply body is never parsed, so "not even json" passes with status 200.
  for (const Case& c : std::vector<Case>{{200, ""}, {404, "Authentication server is not found"}}) {
    Peer local(test::kLocalPort);
    local.On("DELETE", kAccountPath, Reply::Json("not even json", c.status));
    auto status = account_service.CleanAccount();
    EXPECT_EQ(status ? "" : status.error().text, c.want);
    auto seen = local.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "DELETE");
    EXPECT_EQ(seen[0].path, kAccountPath);
    EXPECT_EQ(seen[0].body, "");
    EXPECT_FALSE(seen[0].HasHeader("Content-Type"));
  }
}

TEST(AccountRequests, NothingListeningGivesTheTransportErrorOfEachMethod) {
  struct Case {
    std::string method;
    std::function<Status()> call;
  };
  for (const Case& c : std::vector<Case>{
           {"Post",
            [] {
              return account_service.WriteAccount({"u", "p", ""});
            }},
           {"Get",
            []() -> Status {
              auto read = account_service.ReadAccount();
              // Folds the read result into a Status so all three calls share one check.
              if (!read) return Fail(read.error());
              return {};
            }},
           {"Delete", [] { return account_service.CleanAccount(); }},
       }) {
    Status status = c.call();
    ASSERT_FALSE(status) << c.method;
    // With nothing listening, each error starts with the method written as Post, Get or Delete,
    // then the quoted URL and a colon.
    EXPECT_TRUE(
        status.error().text.starts_with(c.method + " \"" + test::LoopbackUrl(test::kLocalPort) + kAccountPath + "\": "))
        << status.error().text;
  }
}

}  // namespace
}  // namespace velk
