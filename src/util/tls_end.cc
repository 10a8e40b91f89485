/*
 * Lets a caller find out whether a TLS peer sent its close alert. OnSslContext hangs the watch on
 * each SSL context that libcurl creates and installs an info callback, which sets the flag when a
 * close_notify alert is read. EndsAtClose decides whether that flag matters for a reply.
 */
#include "util/tls_end.h"

#include <curl/header.h>
#include <openssl/ssl.h>

namespace velk::http {
namespace {

// libcurl makes a fresh context for each connection, so the context's own
// data can lead back to the watch.
void OnTlsInfo(const SSL* ssl, int where, int value) {
  // The alert's description is in the low byte of value. Any alert other than close_notify is
  // ignored.
  if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (value & 0xff) != SSL3_AD_CLOSE_NOTIFY) return;
  auto* watch = static_cast<TlsCloseWatch*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  if (watch) watch->close_alert = true;
}

CURLcode OnSslContext(CURL*, void* context, void* user) {
  auto* ctx = static_cast<SSL_CTX*>(context);
  // user is the watch that was passed through CURLOPT_SSL_CTX_DATA.
  SSL_CTX_set_app_data(ctx, user);
  SSL_CTX_set_info_callback(ctx, OnTlsInfo);
  return CURLE_OK;
}

bool HasHeader(CURL* easy, const char* name) {
  curl_header* header = nullptr;
  // Header index 0 and request -1 ask libcurl about the last request's response headers.
  return curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &header) == CURLHE_OK;
}

}  // namespace

void WatchTlsClose(CURL* easy, TlsCloseWatch* watch) {
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, watch);
}

bool EndsAtClose(CURL* easy, long status) {
  // Replies with these two statuses never carry a body, so they cannot depend on the close to end.
  if (status == 204 || status == 304) return false;
  long version = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
  // HTTP/2 and HTTP/3 frame every body themselves, so a reply over them never ends only at the
  // close.
  if (version != CURL_HTTP_VERSION_1_0 && version != CURL_HTTP_VERSION_1_1) return false;
  return !HasHeader(easy, "Content-Length") && !HasHeader(easy, "Transfer-Encoding");
}

}  // namespace velk::http
