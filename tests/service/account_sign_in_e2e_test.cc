/*
 * Follows Login and GetToken across the local service and the remote authentication endpoint, with
 * a Journal recording the order of requests. Login looks up the endpoint pair, posts the account
 * with an MD5 digest of the password and the model endpoint as server_address, then stores the
 * typed account enciphered. GetToken reads the stored account first and never stores. Failures are
 * sorted by where they arise: an unreadable account, no reachable auth endpoint, a refused or
 * garbled grant, and an invalid key setting.
 */
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>

#include "service/account_key.h"
#include "service/service_errors.h"
#include "service/services.h"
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
using test::kEndpointPath;
using test::kLoginPath;
constexpr const char* kDigest579 = "9395ac2a1dc9f4a2e4d810a2fba5b883";  // MD5 of "word579"
// These are the bases of the two peers. When the endpoint lookup is answered with 404, the service
// falls back to built-in endpoints that lead to these ports, as the server_address in the log-in
// body shows.
const std::string kAuthBase = test::LoopbackUrl(test::kAuthPort);
const std::string kModelBase = test::LoopbackUrl(test::kModelPort);

// Logs the requests of both peers in the order in which they came.
class Journal {
 public:
  // Each use of the handler records its label under the lock before giving back a copy of the
  // fixed reply. The lock also guards Entries, which the test thread reads.
  test::Handler Answer(std::string label, Reply reply) {
    return [this, label, reply](const test::SeenRequest&) {
      std::lock_guard lock(mutex_);
      entries_.push_back(label);
      return reply;
    };
  }
  std::vector<std::string> Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// Enciphers with whatever key AccountKey gives at the time of the call.
std::string StoredData(const std::string& account, const std::string& password, const std::string& server = "") {
  std::string key = *AccountKey();
  return json::Encode(AccountRecord{*AesEncryptCBC(account, key), *AesEncryptCBC(password, key), server});
}

std::string Pair(const std::string& auth, const std::string& model) {
  return R"({"auth_endpoint":")" + auth + R"(","model_endpoint":")" + model + R"("})";
}

Reply Granted(const std::string& token = "tok") {
  return Reply::Envelope(200, R"({"access_token":")" + token + R"(","refresh_token":"r"})");
}

// The peers of a sign-in: the local service (endpoint pair, stored account)
// and the remote authentication endpoint.
struct SignInPeers {
  // Declared first, so the variable is settled before the constructor below enciphers the stored
  // account, and restored last.
  test::ScopedEnv key{"VELK_ACCOUNT_KEY", std::nullopt};
  Journal journal;
  Peer local{test::kLocalPort};
  // Optional, so a test can reset it and leave nothing listening at the auth port.
  std::optional<Peer> remote{std::in_place, test::kAuthPort};

  SignInPeers() {
    // By default the endpoint lookup gets 404, so the built-in pair is used. The stored account is
    // user123 with word579 under the key in effect, and the log-in is granted; every answer is
    // journaled.
    local.On("GET", kEndpointPath, journal.Answer("endpoint", Reply::Json("", 404)));
    local.On("GET", kAccountPath,
             journal.Answer("read account", Reply::Envelope(200, StoredData("user123", "word579"))));
    local.On("POST", kAccountPath, journal.Answer("store account", Reply::Json("")));
    local.On("DELETE", kAccountPath, journal.Answer("delete account", Reply::Json("")));
    remote->On("POST", kLoginPath, journal.Answer("log in", Granted()));
  }
  // Replaces the log-in answer while keeping it in the journal.
  void RemoteAnswers(const Reply& reply) { remote->On("POST", kLoginPath, journal.Answer("log in", reply)); }
  // Counts requests at both peers; once remote is reset, only the local ones are counted.
  std::size_t RequestCount() const { return local.Requests().size() + (remote ? remote->Requests().size() : 0); }
};

TEST(Login, SendsTheDigestAndTheModelEndpointThenStoresTheAccountAsTyped) {
  SignInPeers peers;
  ASSERT_TRUE(account_service.Login({"user123", "word579", ""}));
  // There are three requests in this order and no account read, because Login works from the
  // account it is given.
  EXPECT_EQ(peers.journal.Entries(), (std::vector<std::string>{"endpoint", "log in", "store account"}));
  EXPECT_EQ(peers.RequestCount(), 3u);

  auto login = peers.remote->Requests().at(0);
  EXPECT_EQ(login.method, "POST");
  EXPECT_EQ(login.Header("Content-Type"), "application/json");
  EXPECT_FALSE(login.HasHeader("Authorization"));
  EXPECT_EQ(login.body, std::string(R"({"account":"user123","password":")") + kDigest579 + R"(","server_address":")" +
                            kModelBase + R"("})");

  auto stored = json::Decode<AccountRecord>(peers.local.Requests("POST", kAccountPath).at(0).body);
  ASSERT_TRUE(stored);
  std::string key = *AccountKey();
  EXPECT_EQ(*AesDecryptCBC(stored->account, key), "user123");
  EXPECT_EQ(*AesDecryptCBC(stored->password, key), "word579");  // the typed password, not its digest
  EXPECT_EQ(stored->server_address, "");
}

TEST(Login, UsesThePairTheLocalServiceReports) {
  SignInPeers peers;
  peers.local.On("GET", kEndpointPath, Reply::Envelope(200, Pair(kAuthBase + "/", "http://models.test")));
  peers.remote->On("POST", std::string("/") + kLoginPath, Granted());
  // An empty password is still sent as a digest, and server_address takes the reported model
  // endpoint.
  ASSERT_TRUE(account_service.Login({"u", "", ""}));
  auto login = peers.remote->Requests().at(0);
  EXPECT_EQ(login.path, std::string("/") + kLoginPath);  // joined unchanged: a doubled slash
  EXPECT_EQ(login.body,
            R"({"account":"u","password":"d41d8cd98f00b204e9800998ecf8427e","server_address":"http://models.test"})");
}

TEST(Login, AnEmptyAuthEndpointIsANetworkFailure) {
  SignInPeers peers;
  peers.local.On("GET", kEndpointPath, Reply::Envelope(200, R"({"model_endpoint":"http://m"})"));
  auto status = account_service.Login({"u", "p", ""});
  ASSERT_FALSE(status);
  // A blank auth endpoint fails as a network error before any log-in or store request.
  EXPECT_EQ(status.error().text, kNetworkError.text);
  EXPECT_TRUE(peers.remote->Requests().empty());
  EXPECT_TRUE(peers.local.Requests("POST", kAccountPath).empty());
}

struct Outcome {
  const char* name;
  Reply reply;
  std::string want;
};

// Every way a log-in can fail, with the error the user is shown.
std::vector<Outcome> Failures() {
  // cut_after = 5 ends the grant's body early so it cannot be decoded. The 201 reply carries a
  // full grant, yet any status but 200 fails.
  Reply cut = Granted();
  cut.cut_after = 5;
  Reply created = Granted();
  created.status = 201;
  // HTTP failures give "Authentication server is " and the reason phrase. A body code other than
  // 200 is a refusal: its message is read as JSON for en, taken whole when plain, and empty when
  // absent, and msg is ignored. A body with no code, or a null body, is a refusal with empty text.
  // Only an undecodable body or data that is not an object gives kInvalidAccountError.
  return {
      {"401", Reply::Json("{}", 401), "Authentication server is unauthorized"},
      {"403", Reply::Json("{}", 403), "Authentication server is forbidden"},
      {"404", Reply::Json("{}", 404), "Authentication server is not found"},
      {"500", Reply::Json("{}", 500), "Authentication server is internal server error"},
      {"no phrase", Reply::Json("{}", 599), "Authentication server is "},
      {"201", created, "Authentication server is created"},
      {"refusal in en", Reply::Json(R"({"code":401,"message":"{\"zh\":\"x\",\"en\":\"Wrong password\"}"})"),
       "Wrong password"},
      {"refusal without en", Reply::Json(R"({"code":401,"message":"{\"zh\":\"x\"}"})"), ""},
      {"refusal as plain text", Reply::Json(R"({"code":401,"message":"Login failed"})"), "Login failed"},
      {"refusal without message", Reply::Json(R"({"code":401,"msg":"not this one"})"), ""},
      {"refusal without code", Reply::Json("{}"), ""},
      {"null body", Reply::Json("null"), ""},
      {"not json", Reply::Json("<html>"), kInvalidAccountError.text},
      {"data a text", Reply::Envelope(200, "\"tok\""), kInvalidAccountError.text},
      {"data a number", Reply::Envelope(200, "5"), kInvalidAccountError.text},
      {"body cut short", cut, kInvalidAccountError.text},
  };
}

TEST(Login, AFailedLogInStoresNothing) {
  for (const Outcome& o : Failures()) {
    SignInPeers peers;
    peers.RemoteAnswers(o.reply);
    auto status = account_service.Login({"user123", "word579", ""});
    ASSERT_FALSE(status) << o.name;
    EXPECT_EQ(status.error().text, o.want) << o.name;
    EXPECT_EQ(peers.journal.Entries(), (std::vector<std::string>{"endpoint", "log in"})) << o.name;
    EXPECT_EQ(peers.RequestCount(), 2u) << o.name;
  }
}

TEST(Login, NoRemoteIsANetworkFailure) {
  SignInPeers peers;
  peers.remote.reset();
  auto status = account_service.Login({"user123", "word579", ""});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text, kNetworkError.text);
  EXPECT_TRUE(peers.local.Requests("POST", kAccountPath).empty());
}

TEST(Login, AGrantWithoutDataStillStores) {
  SignInPeers peers;
  // An envelope with status 200 and no data still counts as a grant.
  peers.RemoteAnswers(Reply::Envelope(200));
  ASSERT_TRUE(account_service.Login({"u", "p", ""}));
  EXPECT_EQ(peers.local.Requests("POST", kAccountPath).size(), 1u);
}

TEST(Login, AFailedStoreIsTheError) {
  SignInPeers peers;
  // The grant succeeds but the store is refused, and that refusal's phrase becomes Login's error.
  peers.local.On("POST", kAccountPath, Reply::Json("", 500));
  auto status = account_service.Login({"u", "p", ""});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text, "Authentication server is internal server error");
}

TEST(GetToken, SignsInWithTheStoredAccount) {
  SignInPeers peers;
  peers.local.On(
      "GET", kAccountPath,
      peers.journal.Answer("read account", Reply::Envelope(200, StoredData("user123", "word579", "http://stored"))));
  peers.local.On("GET", kEndpointPath,
                 peers.journal.Answer("endpoint", Reply::Envelope(200, Pair(kAuthBase, "http://models.test"))));
  peers.RemoteAnswers(Granted("the-token"));
  auto token = account_service.GetToken();
  ASSERT_TRUE(token) << token.error().text;
  EXPECT_EQ(token->access_token, "the-token");
  // GetToken reads the account before looking up the endpoint pair and, unlike Login, stores
  // nothing afterwards.
  EXPECT_EQ(peers.journal.Entries(), (std::vector<std::string>{"read account", "endpoint", "log in"}));
  EXPECT_EQ(peers.RequestCount(), 3u);
  // The stored server_address is ignored: the body carries the model endpoint from the pair, and
  // the deciphered stored password goes out as its digest.
  EXPECT_EQ(peers.remote->Requests().at(0).body, std::string(R"({"account":"user123","password":")") + kDigest579 +
                                                     R"(","server_address":"http://models.test"})");
}

TEST(GetToken, EveryCallSignsInAfresh) {
  SignInPeers peers;
  ASSERT_TRUE(account_service.GetToken());
  ASSERT_TRUE(account_service.GetToken());
  // Two calls make two account reads and two log-ins, so no token is kept between calls.
  EXPECT_EQ(peers.remote->Requests().size(), 2u);
  EXPECT_EQ(peers.local.Requests("GET", kAccountPath).size(), 2u);
}

TEST(GetToken, AGrantWithoutDataGivesAnEmptyToken) {
  SignInPeers peers;
  peers.RemoteAnswers(Reply::Envelope(200));
  auto token = account_service.GetToken();
  ASSERT_TRUE(token);
  EXPECT_EQ(token->access_token, "");
}

TEST(GetToken, NoReadableAccountIsAnInvalidAccountAndOneRequest) {
  // A refused HTTP status, a refusal in the body, absent data, or ciphertext that is not base64
  // each end the call after the one account read.
  for (const Reply& reply : {Reply::Json("{}", 500), Reply::Envelope(404, "", "none stored"), Reply::Envelope(200),
                             Reply::Envelope(200, R"({"account":"*","password":"*"})")}) {
    SignInPeers peers;
    peers.local.On("GET", kAccountPath, reply);
    auto token = account_service.GetToken();
    ASSERT_FALSE(token) << reply.body;
    EXPECT_EQ(token.error().text, kInvalidAccountError.text);
    EXPECT_EQ(peers.RequestCount(), 1u) << reply.body;
  }
}

TEST(GetToken, NoLocalServiceIsAnInvalidAccount) {
  // With nothing listening at all, the failed account read gives kInvalidAccountError rather than
  // the transport error.
  auto token = account_service.GetToken();
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().text, kInvalidAccountError.text);
}

// Only a refusal by the authentication service deletes the stored account;
// the error is the log-in's in every case.
TEST(GetToken, DeletesTheAccountOnlyWhenTheServiceRefusesIt) {
  // Only 401, 403 and refusals carried in the body count. 404, 500, 201 and replies that cannot be
  // decoded leave the account stored.
  const std::set<std::string> refusals = {"401",
                                          "403",
                                          "refusal in en",
                                          "refusal without en",
                                          "refusal as plain text",
                                          "refusal without message",
                                          "refusal without code",
                                          "null body"};
  for (const Outcome& o : Failures()) {
    SignInPeers peers;
    peers.RemoteAnswers(o.reply);
    auto token = account_service.GetToken();
    ASSERT_FALSE(token) << o.name;
    EXPECT_EQ(token.error().text, o.want) << o.name;
    std::vector<std::string> want{"read account", "endpoint", "log in"};
    if (refusals.contains(o.name)) want.push_back("delete account");
    EXPECT_EQ(peers.journal.Entries(), want) << o.name;
    EXPECT_EQ(peers.RequestCount(), want.size()) << o.name;
  }
}

TEST(GetToken, ANetworkFailureKeepsTheAccount) {
  SignInPeers peers;
  peers.remote.reset();
  auto token = account_service.GetToken();
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().text, kNetworkError.text);
  // The account was read and the pair looked up, but the log-in never connected, so no deletion
  // follows.
  EXPECT_EQ(peers.journal.Entries(), (std::vector<std::string>{"read account", "endpoint"}));
  EXPECT_TRUE(peers.local.Requests("DELETE", kAccountPath).empty());
}

TEST(GetToken, AFailedDeletionIsNotReported) {
  SignInPeers peers;
  peers.RemoteAnswers(Reply::Json("{}", 401));
  // The deletion fails with 500, yet the error stays the log-in's.
  peers.local.On("DELETE", kAccountPath, Reply::Json("", 500));
  auto token = account_service.GetToken();
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().text, "Authentication server is unauthorized");
  EXPECT_EQ(peers.local.Requests("DELETE", kAccountPath).size(), 1u);
}

TEST(LoginAndGetToken, AnInvalidKeySettingSendsNothing) {
  struct Case {
    const char* name;
    const char* key;
    std::function<Status()> call;
  };
  for (const Case& c : std::vector<Case>{
           {"Login", "not-a-key",
            [] {
              return account_service.Login({"u", "p", ""});
            }},
           {"GetToken", "0123456789abcdef0",
            []() -> Status {
              auto token = account_service.GetToken();
              if (!token) return Fail(token.error());
              return {};
            }},
       }) {
    SignInPeers peers;
    // Declared after peers, so it overrides their unset key for this case and is restored before
    // they are destroyed.
    test::ScopedEnv bad("VELK_ACCOUNT_KEY", c.key);
    Status status = c.call();
    ASSERT_FALSE(status) << c.name;
    EXPECT_EQ(status.error().text, "VELK_ACCOUNT_KEY must be 16 letters and digits") << c.name;
    // Not even the endpoint lookup or the account read is made, because the key is checked first.
    EXPECT_EQ(peers.RequestCount(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace velk
