#include "support/repeated_body.h"

#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace velk::test {
namespace {

// Checksums of a whole from those of its parts: zlib's combine functions.
using Combine = uLong (*)(uLong, uLong, z_off_t);

uLong Checksum(bool gzip, std::string_view data) {
  const auto* bytes = reinterpret_cast<const Bytef*>(data.data());
  const auto size = static_cast<uInt>(data.size());
  return gzip ? crc32(crc32(0, nullptr, 0), bytes, size) : adler32(adler32(0, nullptr, 0), bytes, size);
}

// The checksum of `count` copies of a unit of `size` bytes whose own is `unit`.
uLong Repeated(Combine combine, uLong empty, uLong unit, std::uint64_t size, std::uint64_t count) {
  uLong result = empty;
  std::uint64_t result_count = 0;
  uLong power = unit;  // of 2^k units
  std::uint64_t power_count = 1;
  for (std::uint64_t left = count; left > 0; left >>= 1) {
    if (left & 1) {
      result = result_count == 0 ? power : combine(result, power, static_cast<z_off_t>(power_count * size));
      result_count += power_count;
    }
    if (left > 1) {
      power = combine(power, power, static_cast<z_off_t>(power_count * size));
      power_count *= 2;
    }
  }
  return result;
}

class RawDeflater {
 public:
  RawDeflater() {
    if (deflateInit2(&z_, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::runtime_error("deflateInit2");
    }
  }
  ~RawDeflater() { deflateEnd(&z_); }
  RawDeflater(const RawDeflater&) = delete;
  RawDeflater& operator=(const RawDeflater&) = delete;

  // Compresses `times` copies of `data` and ends in `flush`.
  std::string Run(std::string_view data, std::uint64_t times, int flush) {
    std::string copies;
    copies.reserve(data.size() * times);
    for (std::uint64_t i = 0; i < times; ++i) copies += data;
    std::string out;
    std::vector<char> piece(1 << 16);
    z_.next_in = reinterpret_cast<Bytef*>(copies.data());
    z_.avail_in = static_cast<uInt>(copies.size());
    do {
      z_.next_out = reinterpret_cast<Bytef*>(piece.data());
      z_.avail_out = static_cast<uInt>(piece.size());
      if (deflate(&z_, flush) == Z_STREAM_ERROR) throw std::runtime_error("deflate");
      out.append(piece.data(), piece.size() - z_.avail_out);
    } while (z_.avail_out == 0 || z_.avail_in > 0);
    return out;
  }

 private:
  z_stream z_{};
};

std::string BigEndian32(uLong v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string LittleEndian32(std::uint64_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

}  // namespace

std::string RepeatedBody::Flatten() const {
  std::string out = head;
  out.reserve(Size());
  for (std::uint64_t i = 0; i < count; ++i) out += unit;
  return out + tail;
}

RepeatedBody DeflateRepeated(const RepeatedBody& body, std::uint64_t per, bool gzip) {
  if (per == 0 || body.count % per != 0) throw std::invalid_argument("DeflateRepeated: per must divide count");
  const Combine combine = gzip ? crc32_combine : adler32_combine;
  const uLong empty = Checksum(gzip, {});
  const uLong units = Repeated(combine, empty, Checksum(gzip, body.unit), body.unit.size(), body.count);
  uLong sum = combine(Checksum(gzip, body.head), units, static_cast<z_off_t>(body.unit.size() * body.count));
  sum = combine(sum, Checksum(gzip, body.tail), static_cast<z_off_t>(body.tail.size()));

  RawDeflater deflater;
  RepeatedBody out;
  // A gzip header without a name or time; zlib's with the smallest window
  // hint that still checks.
  out.head = gzip ? std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) : std::string("\x78\x01", 2);
  out.head += deflater.Run(body.head, 1, Z_FULL_FLUSH);
  out.unit = deflater.Run(body.unit, per, Z_FULL_FLUSH);
  out.count = body.count / per;
  // Each unit must be compressed as the first was, or the repeat is no body.
  if (out.count > 1 && deflater.Run(body.unit, per, Z_FULL_FLUSH) != out.unit) {
    throw std::runtime_error("DeflateRepeated: a full flush did not repeat");
  }
  out.tail = deflater.Run(body.tail, 1, Z_FINISH);
  out.tail += gzip ? LittleEndian32(sum) + LittleEndian32(body.Size()) : BigEndian32(sum);
  return out;
}

std::string GzipPadded(std::string_view head, char fill, std::uint64_t size) {
  constexpr std::uint64_t kUnit = 1 << 20;
  const std::uint64_t padding = size - head.size();
  const RepeatedBody body{.head = std::string(head),
                          .unit = std::string(kUnit, fill),
                          .count = padding / kUnit,
                          .tail = std::string(padding % kUnit, fill)};
  return DeflateRepeated(body, 1, true).Flatten();
}

std::string StackedEmptyBlocks(std::string_view decoded, int layers, std::uint64_t empty_blocks) {
  // The innermost stream: a zlib header, empty stored blocks, then `decoded`
  // in a last block of its own.
  RawDeflater deflater;
  RepeatedBody body{.head = std::string("\x78\x01", 2),
                    .unit = std::string("\0\0\0\xff\xff", 5),
                    .count = empty_blocks,
                    .tail = deflater.Run(decoded, 1, Z_FINISH) + BigEndian32(Checksum(false, decoded))};
  // Each layer compresses as many units at once as keeps them within 8 MiB.
  for (int layer = 1; layer < layers; ++layer) {
    std::uint64_t per = 1;
    while (body.count % (per * 2) == 0 && body.unit.size() * per * 2 <= (std::uint64_t{8} << 20)) per *= 2;
    body = DeflateRepeated(body, per, false);
  }
  return body.Flatten();
}

}  // namespace velk::test
