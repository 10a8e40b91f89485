#include "util/http/tls_end.h"

#include <openssl/ssl.h>

#include <string_view>

namespace velk::http {
namespace {

// libcurl makes a fresh context for each TLS session (the proxy's and the
// server's alike), so the context's own data leads back to the watch.
void OnTlsInfo(const SSL* ssl, int where, int value) {
  if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (value & 0xff) != SSL3_AD_CLOSE_NOTIFY) return;
  auto* watch = static_cast<TlsCloseWatch*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  if (watch && watch->origin == ssl) watch->close_alert = true;
}

CURLcode OnSslContext(CURL*, void* context, void* user) {
  auto* ctx = static_cast<SSL_CTX*>(context);
  SSL_CTX_set_app_data(ctx, user);
  SSL_CTX_set_info_callback(ctx, OnTlsInfo);
  return CURLE_OK;
}

// Another back end would hand the callback a context of its own kind.
bool TlsIsOpenSsl() {
  static const bool openssl = [] {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && info->ssl_version && std::string_view(info->ssl_version).starts_with("OpenSSL/");
  }();
  return openssl;
}

}  // namespace

bool WatchTlsClose(CURL* easy, TlsCloseWatch* watch) {
  watch->installed = TlsIsOpenSsl() && curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnSslContext) == CURLE_OK &&
                     curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, watch) == CURLE_OK;
  return watch->installed;
}

void NoteTlsOrigin(CURL* easy, TlsCloseWatch* watch) {
  curl_tlssessioninfo* session = nullptr;
  // The session nearest the transfer: the server's, not a proxy's beneath.
  if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &session) == CURLE_OK && session &&
      session->backend == CURLSSLBACKEND_OPENSSL) {
    watch->origin = session->internals;
  }
}

}  // namespace velk::http
