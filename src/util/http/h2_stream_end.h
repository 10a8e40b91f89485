// Whether an HTTP/2 reply's stream really ended.
//
// A stream ends with END_STREAM; a reset ends it early, whatever its code.
// libcurl takes a reset with NO_ERROR for a clean end and tells nobody, so
// the client looks at the frames itself: it wraps the frame callback that
// libcurl hands nghttp2 and notes, for the transfer running on this thread,
// whether a frame of its stream carried END_STREAM. The watch would be
// unneeded were libcurl to fail a stream that a reset ends before its
// END_STREAM, whatever the reset's code.
#pragma once

#include <curl/curl.h>

namespace velk::http {

struct H2StreamWatch {
  CURL* easy = nullptr;     // the transfer whose stream is watched
  bool saw_frame = false;   // of its stream, any at all
  bool end_stream = false;  // a frame of its stream carried END_STREAM
};

// Watches the frames of watch->easy's stream while it lives; the transfer
// runs on the thread that made it.
class ScopedH2StreamWatch {
 public:
  explicit ScopedH2StreamWatch(H2StreamWatch* watch);
  ~ScopedH2StreamWatch();
  ScopedH2StreamWatch(const ScopedH2StreamWatch&) = delete;
  ScopedH2StreamWatch& operator=(const ScopedH2StreamWatch&) = delete;

 private:
  H2StreamWatch* previous_;
};

// True when the finished transfer spoke HTTP/2.
bool SpokeHttp2(CURL* easy);

}  // namespace velk::http
