// How a reply's body is framed and how its end will be proven, judged from
// the head alone, before any of the body is kept.
//
// Every framing the client takes has a proof of its end: the stated length
// met exactly, the last chunk, END_STREAM on an HTTP/2 stream, or, for a
// body that runs to the connection's close, over TLS the server's close
// alert. A head that leaves the end open to doubt (a transfer coding the
// client never asked for, two different lengths) is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace velk::http {

// What a head says of its body's framing, field by field as it arrives.
struct Framing {
  bool http2 = false;                          // the status line's version
  std::optional<std::int64_t> content_length;  // the stated length
  std::optional<std::int64_t> other_length;    // a second, different one
  std::optional<std::string> transfer_coding;  // every Transfer-Encoding value, in order
};

// How the end of the body will be proven.
enum class BodyEnd {
  kNone,     // no body, whatever the head states: 204 and 304
  kLength,   // the stated length, met exactly
  kChunked,  // the last chunk, and the stated length, if any, met exactly
  kStream,   // END_STREAM on the HTTP/2 stream
  kClose,    // the connection's close; over TLS only with the close alert
};

// Notes a Content-Length value: one length or a list of them. A length past
// 64 bits is an error at once: no count of the body could prove it.
Status NoteContentLength(Framing& framing, std::string_view value);

// Notes a Transfer-Encoding value.
void NoteTransferCoding(Framing& framing, std::string_view value);

// Judges a complete head of this status; the error refuses the reply.
Result<BodyEnd> ProofOfEnd(const Framing& framing, long status);

}  // namespace velk::http
