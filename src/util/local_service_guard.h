// Telling apart a connection that would reach the local management service,
// whatever name or spelling of an address led there.
#pragma once

#include <sys/socket.h>

namespace velk::http {

// True for the local service's port on any address that reaches this
// machine's loopback: 127.0.0.0/8, ::1, their IPv4-mapped forms, and the
// unspecified addresses 0.0.0.0 and ::, which a connect takes for loopback.
bool ReachesLocalService(const sockaddr* address, socklen_t length);

}  // namespace velk::http
