/*
 * Runs the Python HTTP/2 peer script through popen, passing the port, the certificate and key
 * paths, a byte count and a mode word. The constructor blocks until the script's first line
 * arrives, and pclose in the destructor waits for the script to exit.
 */
#include "support/h2_peer.h"

#include <stdexcept>

namespace velk::test {
namespace {

// Each word starts with a space, so it can be appended straight after the byte count.
const char* ModeWord(H2Peer::Body body) {
  switch (body) {
    case H2Peer::Body::kWhole: return " whole";
    case H2Peer::Body::kHalfThenReset: return " reset";
    case H2Peer::Body::kHeadersOnly: return " headers-only";
    case H2Peer::Body::kWholeThenTrailers: return " trailers";
  }
  return "";
}

}  // namespace

H2Peer::H2Peer(int port, const ServerCert& cert, std::size_t bytes, Body body) {
  const std::string command = "/usr/bin/python3 " VELK_TEST_SUPPORT_DIR "/h2_peer.py " + std::to_string(port) + " " +
                              cert.cert_path + " " + cert.key_path + " " + std::to_string(bytes) + ModeWord(body);
  pipe_ = popen(command.c_str(), "r");
  char line[64] = {};
  // The first line must be exactly "ready\n". A missing pipe, end of output or any other text
  // closes the pipe if one is open and then throws.
  if (!pipe_ || !fgets(line, sizeof line, pipe_) || std::string(line) != "ready\n") {
    if (pipe_) pclose(pipe_);
    throw std::runtime_error("the HTTP/2 peer did not start: " + command);
  }
}

H2Peer::~H2Peer() { pclose(pipe_); }

}  // namespace velk::test
