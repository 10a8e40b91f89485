// Telling apart a connection that would reach the local management service,
// whatever name or spelling of an address led there.
#pragma once

#include <sys/socket.h>

#include <string>

namespace velk::http {

// True for the local service's port on any address that reaches this
// machine's loopback: 127.0.0.0/8, ::1, their IPv4-mapped forms, and the
// unspecified addresses 0.0.0.0 and ::, which a connect takes for loopback.
bool ReachesLocalService(const sockaddr* address, socklen_t length);

// The same judgement made on a URL's host and port before anything is
// connected, for a hop that a proxy will connect on our behalf: a literal
// address (an IPv6 one in brackets) is judged as it stands, a name by every
// address it resolves to here. A name that does not resolve here leads
// nowhere on this machine by its own resolver.
bool HostReachesLocalService(std::string host, int port);

}  // namespace velk::http
