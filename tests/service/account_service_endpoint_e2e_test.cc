/*
 * Checks ReadEndpoints, which asks the local service for the auth and model endpoints on every
 * call and never fails. Any failed or malformed reply yields the whole built-in pair, while a
 * successful reply is taken field by field, with blanks for whatever is missing.
 */
#include <gtest/gtest.h>

#include "service/default_endpoints.h"
#include "service/services.h"
#include "support/paths.h"
#include "support/peer.h"

namespace velk {
namespace {

using test::Peer;
using test::Reply;

using test::kEndpointPath;

TEST(ReadEndpoint, NothingListeningGivesTheBuiltInPair) {
  EndpointPair endpoints = account_service.ReadEndpoints();
  EXPECT_EQ(endpoints.auth_endpoint, kDefaultAuthEndpoint);
  EXPECT_EQ(endpoints.model_endpoint, kDefaultModelEndpoint);
}

TEST(ReadEndpoint, EveryFailureGivesTheWholeBuiltInPair) {
  const std::string pair = R"({"auth_endpoint":"http://a","model_endpoint":"http://m"})";
  // Both defaults are used even where one field was readable. The failures covered are a non-200
  // HTTP status, a refusal in the body, text that is not JSON or has trailing bytes, a field of
  // the wrong type, and data that is not an object.
  for (const Reply& reply : {
           Reply::Json("{\"code\":200,\"data\":" + pair + "}", 404),
           Reply::Json("{\"code\":200,\"data\":" + pair + "}", 201),
           Reply::Envelope(500, pair),
           Reply::Json("not json"),
           Reply::Json("{\"code\":200,\"data\":" + pair + "} trailing"),
           Reply::Envelope(200, R"({"auth_endpoint":5,"model_endpoint":"http://m"})"),
           Reply::Envelope(200, "[]"),
           Reply::Envelope(200, "\"text\""),
       }) {
    Peer local(test::kLocalPort);
    local.On("GET", kEndpointPath, reply);
    EndpointPair endpoints = account_service.ReadEndpoints();
    EXPECT_EQ(endpoints.auth_endpoint, kDefaultAuthEndpoint) << reply.body;
    EXPECT_EQ(endpoints.model_endpoint, kDefaultModelEndpoint) << reply.body;
  }
}

TEST(ReadEndpoint, ASuccessIsTakenFieldByField) {
  struct Case {
    std::string data;
    std::string auth;
    std::string model;
  };
  // Missing and null fields become empty strings rather than defaults, key names match without
  // regard to case, and data that is null or absent gives two empty strings.
  for (const Case& c : std::vector<Case>{
           {R"({"auth_endpoint":"http://a/","model_endpoint":"http://m"})", "http://a/", "http://m"},
           {R"({"model_endpoint":"http://m"})", "", "http://m"},
           {R"({"AUTH_ENDPOINT":"http://a","Model_Endpoint":"http://m","extra":1})", "http://a", "http://m"},
           {R"({"auth_endpoint":null,"model_endpoint":""})", "", ""},
           {"null", "", ""},
           {"", "", ""},
       }) {
    Peer local(test::kLocalPort);
    local.On("GET", kEndpointPath, Reply::Envelope(200, c.data));
    EndpointPair endpoints = account_service.ReadEndpoints();
    EXPECT_EQ(endpoints.auth_endpoint, c.auth) << c.data;
    EXPECT_EQ(endpoints.model_endpoint, c.model) << c.data;
    auto seen = local.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].body, "");
  }
}

TEST(ReadEndpoint, EachCallAsksAfresh) {
  Peer local(test::kLocalPort);
  int calls = 0;
  local.On("GET", kEndpointPath, [&](const test::SeenRequest&) {
    ++calls;
    // The reply changes with each request, so the second value shows that nothing was cached.
    return Reply::Envelope(200, R"({"auth_endpoint":"http://a)" + std::to_string(calls) + R"(","model_endpoint":"m"})");
  });
  EXPECT_EQ(account_service.ReadEndpoints().auth_endpoint, "http://a1");
  EXPECT_EQ(account_service.ReadEndpoints().auth_endpoint, "http://a2");
}

}  // namespace
}  // namespace velk
