// Stands in for a libcurl in the tests of the configure check: a library
// that calls, through the dynamic linker, the functions the client watches
// libcurl through, less the one VELK_FAKE_CURL_LACKS names.
extern "C" {

#ifndef VELK_FAKE_CURL_LACKS_OPENSSL
void SSL_CTX_new();
#endif
#ifndef VELK_FAKE_CURL_LACKS_NGHTTP2
void nghttp2_session_callbacks_set_on_frame_recv_callback();
#endif
#ifndef VELK_FAKE_CURL_LACKS_RECV
void recv();
#endif

void velk_fake_curl() {
#ifndef VELK_FAKE_CURL_LACKS_OPENSSL
  SSL_CTX_new();
#endif
#ifndef VELK_FAKE_CURL_LACKS_NGHTTP2
  nghttp2_session_callbacks_set_on_frame_recv_callback();
#endif
#ifndef VELK_FAKE_CURL_LACKS_RECV
  recv();
#endif
}

}  // extern "C"
