// A port of this machine that a request's redirects may never reach,
// whatever name or spelling of an address leads there.
#pragma once

#include <sys/socket.h>

#include <string>

namespace velk::http {

struct LoopbackGuard {
  int port = 0;
  std::string refusal;  // the transport error's cause when a hop is refused

  // True for `port` on any address that reaches this machine's loopback:
  // 127.0.0.0/8, ::1, their IPv4-mapped forms, and the unspecified addresses
  // 0.0.0.0 and ::, which a connect takes for loopback.
  bool Refuses(const sockaddr* address, socklen_t length) const;

  // The same judgement made on a URL's host and port before anything is
  // connected, for a hop that a proxy will connect on our behalf: a literal
  // address (an IPv6 one in brackets) is judged as it stands, a name by every
  // address it resolves to here. A name that does not resolve here leads
  // nowhere on this machine by its own resolver.
  bool RefusesHost(std::string host, int host_port) const;
};

}  // namespace velk::http
