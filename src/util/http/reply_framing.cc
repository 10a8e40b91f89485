#include "util/http/reply_framing.h"

#include <cerrno>
#include <cstdlib>

#include "util/text/ascii.h"

namespace velk::http {

Status NoteContentLength(Framing& framing, std::string_view value) {
  // A list of lengths is allowed only as repeats of one length.
  for (std::size_t at = 0; at <= value.size();) {
    std::size_t comma = value.find(',', at);
    if (comma == std::string_view::npos) comma = value.size();
    const std::string digits(TrimBlanks(value.substr(at, comma - at)));
    at = comma + 1;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(digits.c_str(), &end, 10);
    if (errno == ERANGE) return Fail("invalid Content-Length \"" + std::string(TrimBlanks(value)) + "\"");
    // What is no length at all libcurl refuses by itself.
    if (digits.empty() || !end || *end != '\0' || n < 0) continue;
    if (!framing.content_length) {
      framing.content_length = n;
    } else if (*framing.content_length != n && !framing.other_length) {
      framing.other_length = n;
    }
  }
  return {};
}

void NoteTransferCoding(Framing& framing, std::string_view value) {
  const std::string coding(TrimBlanks(value));
  framing.transfer_coding = framing.transfer_coding ? *framing.transfer_coding + ", " + coding : coding;
}

Result<BodyEnd> ProofOfEnd(const Framing& framing, long status) {
  if (status == 204 || status == 304) return BodyEnd::kNone;
  // Which of two lengths the body meets, none can tell.
  if (framing.other_length) {
    return Fail("differing Content-Length values \"" + std::to_string(*framing.content_length) + "\" and \"" +
                std::to_string(*framing.other_length) + "\"");
  }
  if (framing.http2) return BodyEnd::kStream;
  if (framing.transfer_coding) {
    // No TE header asks for any other coding; one the client does not undo
    // would be stored as it came, and its end is nobody's to prove.
    if (!EqualsIgnoringAsciiCase(*framing.transfer_coding, "chunked")) {
      return Fail("unsupported transfer encoding: \"" + *framing.transfer_coding + "\"");
    }
    return BodyEnd::kChunked;
  }
  return framing.content_length ? BodyEnd::kLength : BodyEnd::kClose;
}

}  // namespace velk::http
