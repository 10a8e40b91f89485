/*
 * Judges whether an address reaches this machine's loopback on the guarded port. Refuses reads a
 * raw socket address as IPv4, IPv6 or IPv4-mapped IPv6, and RefusesHost strips an IPv6 literal's
 * brackets, resolves the host, and applies Refuses to each result.
 */
#include "util/http/loopback_guard.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace velk::http {
namespace {

bool IsLoopbackOrAny(in_addr address) {
  const std::uint32_t host_order = ntohl(address.s_addr);
  return (host_order >> 24) == 127 || host_order == INADDR_ANY;
}

}  // namespace

bool LoopbackGuard::Refuses(const sockaddr* address, socklen_t length) const {
  // The length is checked before the cast, so a shorter buffer is never read as a full
  // sockaddr_in.
  if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return ntohs(v4->sin_port) == port && IsLoopbackOrAny(v4->sin_addr);
  }
  if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (ntohs(v6->sin6_port) != port) return false;
    const in6_addr& a = v6->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&a)) {
      in_addr mapped;
      // In ::ffff:a.b.c.d the last four bytes hold the IPv4 address in network order, so they are
      // copied straight into an in_addr.
      std::memcpy(&mapped, &a.s6_addr[12], sizeof mapped);
      return IsLoopbackOrAny(mapped);
    }
  }
  return false;
}

bool LoopbackGuard::RefusesHost(std::string host, int host_port) const {
  if (host_port != port) return false;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_IDN;  // a name is looked up in the form that goes on the wire
  addrinfo* found = nullptr;
  // A failed lookup refuses nothing.
  if (getaddrinfo(host.c_str(), std::to_string(host_port).c_str(), &hints, &found) != 0) return false;
  bool refused = false;
  // The loop stops at the first refused address.
  for (const addrinfo* a = found; a && !refused; a = a->ai_next) refused = Refuses(a->ai_addr, a->ai_addrlen);
  freeaddrinfo(found);
  return refused;
}

}  // namespace velk::http
