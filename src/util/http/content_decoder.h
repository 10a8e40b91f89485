// Undoes a reply's content codings as its bytes arrive.
//
// The client decodes replies itself rather than leaving it to the transfer
// library, which takes a compressed stream that stops short for a whole one:
// here a body is whole only when every coding's stream has reached its end.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "util/error.h"

namespace velk {

class ContentDecoder {
 public:
  // Receives decoded bytes; an error stops the decoding and is returned.
  using Output = std::function<Status(std::string_view)>;

  virtual ~ContentDecoder() = default;

  // A decoder for the codings a reply lists (its Content-Encoding values
  // joined by commas, in the order applied), names in any case; nullptr
  // when none but identity is listed. More codings than a reply can
  // reasonably need is an error.
  static Result<std::unique_ptr<ContentDecoder>> For(std::string_view codings);

  // Decodes the next piece of the body.
  virtual Status Write(std::string_view in, const Output& out) = 0;
  // The body has ended: an error unless every stream reached its end.
  virtual Status Finish(const Output& out) = 0;
};

}  // namespace velk
