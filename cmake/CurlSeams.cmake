# Whether a libcurl can be watched where the client needs to watch it:
# libcurl reports neither a TLS body cut without the close alert, nor an
# HTTP/2 stream reset before END_STREAM, nor bytes received before a line is
# whole, so the client looks for itself, through three seams:
#   - the TLS context (util/http/tls_end.cc): only an OpenSSL back end hands one over;
#   - nghttp2's frame-callback setter (util/http/h2_stream_end.cc): libcurl must
#     call it through the dynamic linker, nghttp2 not linked into libcurl;
#   - recv (util/http/receive_watch.cc): libcurl must read connections through it.
# A libcurl that lacks one is refused here rather than failing every such
# reply at run time.
#
# In a build: velk_check_curl_seams(LIBRARY). As a script, for the tests:
#   cmake -DVELK_CURL_LIBRARY=LIB -DCMAKE_READELF=READELF -P CurlSeams.cmake

function(velk_check_curl_seams library)
  if(NOT CMAKE_READELF)
    message(FATAL_ERROR "velk: no readelf to look into ${library} with")
  endif()
  execute_process(COMMAND "${CMAKE_READELF}" --dyn-syms --wide "${library}"
                  OUTPUT_VARIABLE symbols ERROR_VARIABLE problem RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "velk: cannot read the symbols of ${library}: ${problem}")
  endif()
  if(NOT symbols MATCHES " UND SSL_CTX_new(@|\n)")
    message(FATAL_ERROR "velk: the libcurl at ${library} does not use OpenSSL for TLS, so velk cannot see the "
            "close alert that ends a reply. Build against libcurl with OpenSSL (Debian: libcurl4-openssl-dev).")
  endif()
  if(NOT symbols MATCHES " UND nghttp2_session_callbacks_set_on_frame_recv_callback(@|\n)")
    message(FATAL_ERROR "velk: the libcurl at ${library} does not call nghttp2 through the dynamic linker, so velk "
            "cannot see the end of an HTTP/2 stream. Build against libcurl linked with the shared libnghttp2.")
  endif()
  if(NOT symbols MATCHES " UND recv(@|\n)")
    message(FATAL_ERROR "velk: the libcurl at ${library} does not read connections through recv, so velk cannot "
            "see bytes arrive before a line is whole. Build against a shared libcurl that does.")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND VELK_CURL_LIBRARY)
  velk_check_curl_seams("${VELK_CURL_LIBRARY}")
  message(STATUS "velk: ${VELK_CURL_LIBRARY} can be watched")
endif()
