// Whether a reply that ends at the connection's close really ended there.
//
// Over TLS the server says so with its close alert; a TCP close without it
// may be anyone on the way cutting the connection. libcurl over OpenSSL takes
// both for a clean end, so the client watches for the alert itself, through
// the TLS context libcurl lets it adjust. The watch would be unneeded were
// libcurl to fail a body that ends at the close without the alert.
#pragma once

#include <curl/curl.h>

namespace velk::http {

struct TlsCloseWatch {
  bool installed = false;  // libcurl took the watch
  // The server's own TLS session, known from the reply's head on: through
  // an HTTPS proxy the proxy's session lies beneath it, with its own alert.
  const void* origin = nullptr;
  bool close_alert = false;  // the origin's close alert has arrived
};

// Has `watch` note the close alert of the TLS connection `easy` makes; false
// when this libcurl cannot be watched (a TLS back end other than OpenSSL).
// `watch` must outlive the transfer.
bool WatchTlsClose(CURL* easy, TlsCloseWatch* watch);

// Notes which TLS session is the server's: the one the transfer reads its
// reply from, while the connection stands.
void NoteTlsOrigin(CURL* easy, TlsCloseWatch* watch);

}  // namespace velk::http
