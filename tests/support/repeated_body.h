// Compressed bodies whose decoded form is too large to hold: each is a head,
// one unit repeated, and a tail, compressed without ever being laid out.
// Deflate after a full flush compresses the same input to the same bytes,
// so the unit is compressed once and its compressed form repeated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velk::test {

struct RepeatedBody {
  std::string head;
  std::string unit;
  std::uint64_t count = 0;
  std::string tail;

  std::uint64_t Size() const { return head.size() + unit.size() * count + tail.size(); }
  // The bytes themselves; only for a body that fits in memory.
  std::string Flatten() const;
};

// The zlib-wrapped ("deflate") or gzip form of `body`, as a RepeatedBody
// whose unit is `per` units of `body` compressed at once; `per` must divide
// body.count.
RepeatedBody DeflateRepeated(const RepeatedBody& body, std::uint64_t per, bool gzip);

// A gzip stream of `head` followed by `size - head.size()` copies of `fill`.
std::string GzipPadded(std::string_view head, char fill, std::uint64_t size);

// A reply body of `layers` stacked "deflate" codings whose outer layers
// undo to `empty_blocks` empty stored blocks (five bytes each, decoding to
// nothing), after which the innermost stream holds `decoded`.
std::string StackedEmptyBlocks(std::string_view decoded, int layers, std::uint64_t empty_blocks);

}  // namespace velk::test
