/*
 * Checks that turning a request toward the remote service copies its method, URL, headers, body
 * and padding unchanged, while the stall limit is replaced by VELK_STALL_SECONDS and a redirect
 * guard is added with the local service's port and refusal text.
 */
#include "service/remote_request.h"

#include <gtest/gtest.h>

#include "support/ports.h"

namespace velk {
namespace {

// Both policies, whatever the request already says; nothing else changes.
TEST(RemoteRequest, CarriesTheStallLimitAndKeepsRedirectsFromTheLocalService) {
  const http::Request request = ToRemoteService({.method = "POST",
                                                 .url = "http://example.test/a",
                                                 .headers = {{"Authorization", "Bearer t"}},
                                                 .body = "{}",
                                                 .body_padding = 64,
                                                 .stall_limit = std::chrono::seconds(1234)});
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "http://example.test/a");
  EXPECT_EQ(request.headers.size(), 1u);
  EXPECT_EQ(request.body, "{}");
  EXPECT_EQ(request.body_padding, 64u);
  // The 1234 seconds given in the input are replaced by the built-in limit.
  EXPECT_EQ(request.stall_limit, std::chrono::seconds(VELK_STALL_SECONDS));
  ASSERT_TRUE(request.redirect_guard);
  EXPECT_EQ(request.redirect_guard->port, test::kLocalPort);
  EXPECT_EQ(request.redirect_guard->refusal, "redirect to the local management service refused");
}

}  // namespace
}  // namespace velk
