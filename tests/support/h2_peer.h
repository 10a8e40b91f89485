// An HTTP/2 peer over TLS for one connection (tests/support/h2_peer.py, run
// by the machine's python3 with its h2 package): a file reply without a
// length, of that many 'h' bytes, whole or cut by a stream reset whose code
// is NO_ERROR; or a reply that ends on its HEADERS frame (no body at all), or
// one whose whole body is followed by trailers that end the stream.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "support/test_ca.h"

namespace velk::test {

class H2Peer {
 public:
  enum class Body { kWhole, kHalfThenReset, kHeadersOnly, kWholeThenTrailers };

  // Returns once the peer listens on 127.0.0.1:port.
  H2Peer(int port, const ServerCert& cert, std::size_t bytes, Body body);
  // Waits for the peer to finish its one connection.
  ~H2Peer();
  H2Peer(const H2Peer&) = delete;
  H2Peer& operator=(const H2Peer&) = delete;

 private:
  FILE* pipe_ = nullptr;
};

}  // namespace velk::test
