// Whether a reply that ends at the connection's close really ended there.
//
// Over TLS the peer says so with its close alert; a TCP close without it may
// be anyone on the way cutting the connection. libcurl over OpenSSL takes
// both for a clean end, so the client watches for the alert itself.
#pragma once

#include <curl/curl.h>

namespace velk::http {

struct TlsCloseWatch {
  bool close_alert = false;  // the peer's close alert has arrived
};

// Has `watch` note the close alert of the TLS connection `easy` makes.
// `watch` must outlive the transfer.
void WatchTlsClose(CURL* easy, TlsCloseWatch* watch);

// True when the finished transfer's reply, of this status, had no end of its
// own but the close: HTTP/1.x with neither a length nor a chunked body, and
// a status that may have a body at all (not 204 or 304).
bool EndsAtClose(CURL* easy, long status);

}  // namespace velk::http
