// The listening side of the raw loopback peers.
#pragma once

namespace velk::test {

// A socket listening on 127.0.0.1:`port`; throws when the port stays taken.
int ListenOnLoopback(int port);

// A connection waiting on `listener`, or -1 when none comes within a short
// while, so that a serving loop can look at its stop flag in between.
int AcceptPending(int listener);

}  // namespace velk::test
