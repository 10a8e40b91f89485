#include "service/remote_request.h"

#include <chrono>

#include "service/service_url.h"

namespace velk {
namespace {

// The build chooses it: the test builds wait for less.
constexpr std::chrono::seconds kStallLimit{VELK_STALL_SECONDS};

}  // namespace

http::Request ToRemoteService(http::Request request) {
  request.stall_limit = kStallLimit;
  request.redirect_guard =
      http::LoopbackGuard{.port = kLocalPort, .refusal = "redirect to the local management service refused"};
  return request;
}

}  // namespace velk
