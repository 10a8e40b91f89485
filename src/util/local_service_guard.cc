/*
 * Decides from a socket address alone whether a connect would reach the local service. The port
 * must equal kLocalPort, and the host must be loopback or unspecified, in IPv4, IPv6 or
 * IPv4-mapped form.
 */
#include "util/local_service_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstdint>
#include <cstring>

#include "util/service_url.h"

namespace velk::http {
namespace {

bool IsLocalPort(std::uint16_t network_order) {
  int port = 0;
  // kLocalPort is text and is parsed on each call; if parsing fails, port stays 0.
  std::from_chars(kLocalPort.data(), kLocalPort.data() + kLocalPort.size(), port);
  return ntohs(network_order) == port;
}

bool IsLoopbackOrAny(in_addr address) {
  const std::uint32_t host_order = ntohl(address.s_addr);
  return (host_order >> 24) == 127 || host_order == INADDR_ANY;
}

}  // namespace

bool ReachesLocalService(const sockaddr* address, socklen_t length) {
  // The length check keeps a short buffer from being read as a whole structure; any other family
  // or length gives false.
  if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return IsLocalPort(v4->sin_port) && IsLoopbackOrAny(v4->sin_addr);
  }
  if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (!IsLocalPort(v6->sin6_port)) return false;
    const in6_addr& a = v6->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&a)) {
      in_addr mapped;
      // The last four bytes of ::ffff:a.b.c.d hold the IPv4 address in network order, as in_addr
      // expects.
      std::memcpy(&mapped, &a.s6_addr[12], sizeof mapped);
      return IsLoopbackOrAny(mapped);
    }
  }
  return false;
}

}  // namespace velk::http
