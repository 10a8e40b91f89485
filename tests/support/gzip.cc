/*
 * Compresses a buffer with a single zlib deflate call, where the window bits choose raw, zlib or
 * gzip framing; Gzip is the gzip case of that call.
 */
#include "support/gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace velk::test {

std::string DeflateWithWindowBits(std::string_view data, int window_bits) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // The buffer is sized from deflateBound for this stream, so one Z_FINISH call has room for all
  // the output; the resize below trims it to what was written.
  std::string out(deflateBound(&zs, data.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// 15 + 16: a gzip wrapper rather than a bare zlib stream.
std::string Gzip(std::string_view data) { return DeflateWithWindowBits(data, 15 + 16); }

}  // namespace velk::test
