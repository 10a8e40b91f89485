#include "util/http/h2_stream_end.h"

#include <dlfcn.h>
#include <nghttp2/nghttp2.h>

#include <atomic>

namespace velk::http {
namespace {

thread_local H2StreamWatch* current_watch = nullptr;

// libcurl gives nghttp2 one and the same frame callback for every session.
std::atomic<nghttp2_on_frame_recv_callback> wrapped_callback{nullptr};

int OnFrameRecv(nghttp2_session* session, const nghttp2_frame* frame, void* user) {
  H2StreamWatch* watch = current_watch;
  if (watch && frame->hd.stream_id != 0 &&
      nghttp2_session_get_stream_user_data(session, frame->hd.stream_id) == watch->easy) {
    watch->saw_frame = true;
    if ((frame->hd.flags & NGHTTP2_FLAG_END_STREAM) &&
        (frame->hd.type == NGHTTP2_DATA || frame->hd.type == NGHTTP2_HEADERS)) {
      watch->end_stream = true;
    }
  }
  return wrapped_callback.load()(session, frame, user);
}

}  // namespace

ScopedH2StreamWatch::ScopedH2StreamWatch(H2StreamWatch* watch) : previous_(current_watch) { current_watch = watch; }

ScopedH2StreamWatch::~ScopedH2StreamWatch() { current_watch = previous_; }

bool SpokeHttp2(CURL* easy) {
  long version = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
  return version == CURL_HTTP_VERSION_2_0;
}

}  // namespace velk::http

// Takes the place of nghttp2's own setter for the whole program (the link
// exports it), so that libcurl's frame callback reaches nghttp2 wrapped. A
// second, different callback would go unwrapped: one slot serves libcurl's.
// Should nghttp2's own setter not be found, no callback is set, so that no
// HTTP/2 reply goes unwatched. Configure refuses a libcurl that would not
// call this stand-in at all (one with nghttp2 linked into it).
extern "C" void nghttp2_session_callbacks_set_on_frame_recv_callback(nghttp2_session_callbacks* callbacks,
                                                                     nghttp2_on_frame_recv_callback callback) {
  using Setter = void (*)(nghttp2_session_callbacks*, nghttp2_on_frame_recv_callback);
  static const auto real =
      reinterpret_cast<Setter>(dlsym(RTLD_NEXT, "nghttp2_session_callbacks_set_on_frame_recv_callback"));
  if (!real) return;
  nghttp2_on_frame_recv_callback expected = nullptr;
  const bool ours =
      callback && (velk::http::wrapped_callback.compare_exchange_strong(expected, callback) || expected == callback);
  real(callbacks, ours ? velk::http::OnFrameRecv : callback);
}
