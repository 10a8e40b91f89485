/*
 * Builds compressed test bodies with zlib, brotli and zstd, each compressing the whole input in
 * one call into a buffer sized by its library's worst-case bound, then trimmed to the real length.
 * GzipZeros instead streams zeros from one reused 1 MiB buffer, so its memory does not grow with
 * the decoded size.
 */
#include "support/compress.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>
#include <vector>

#include "support/gzip.h"

namespace velk::test {

std::string Deflate(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
               static_cast<uLong>(data.size())) != Z_OK) {
    throw std::runtime_error("compress");
  }
  out.resize(size);
  return out;
}

// Negative window bits ask zlib for raw deflate with no header or checksum.
std::string RawDeflate(std::string_view data) { return DeflateWithWindowBits(data, -15); }

std::string Brotli(std::string_view data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("BrotliEncoderCompress");
  }
  out.resize(size);
  return out;
}

std::string Zstd(std::string_view data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  std::size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
  if (ZSTD_isError(size)) throw std::runtime_error("ZSTD_compress");
  out.resize(size);
  return out;
}

std::string GzipZeros(std::size_t decoded) {
  z_stream zs{};
  // Window bits of 15 plus 16 make zlib write a gzip header and trailer.
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  const std::vector<unsigned char> zeros(1 << 20, 0);
  std::vector<unsigned char> piece(1 << 16);
  std::string out;
  std::size_t left = decoded;
  int flush = Z_NO_FLUSH;
  // Each pass feeds up to 1 MiB and marks the last with Z_FINISH: 2.5 MiB goes in as 1, 1 and 0.5
  // MiB, and zero bytes make a single finishing pass.
  do {
    const std::size_t n = std::min(left, zeros.size());
    left -= n;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    zs.next_in = const_cast<unsigned char*>(zeros.data());
    zs.avail_in = static_cast<uInt>(n);
    // A completely filled piece means deflate may hold more output, so it is called again until
    // some room is left.
    do {
      zs.next_out = piece.data();
      zs.avail_out = static_cast<uInt>(piece.size());
      deflate(&zs, flush);
      out.append(reinterpret_cast<char*>(piece.data()), piece.size() - zs.avail_out);
    } while (zs.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&zs);
  return out;
}

}  // namespace velk::test
