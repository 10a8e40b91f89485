// The other compressed forms a server may send, and one that no client
// should inflate whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velk::test {

// deflate with its zlib wrapper, as the coding "deflate" names it.
std::string Deflate(std::string_view data);
// deflate without the wrapper, as some servers send it all the same.
std::string RawDeflate(std::string_view data);
std::string Brotli(std::string_view data);
std::string Zstd(std::string_view data);

// A gzip stream of `decoded` zero bytes, made without holding them.
std::string GzipZeros(std::size_t decoded);

}  // namespace velk::test
