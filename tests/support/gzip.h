#pragma once

#include <string>
#include <string_view>

namespace velk::test {

// The gzip form of data, as a server that compresses its replies sends it.
std::string Gzip(std::string_view data);

// One deflate pass over data; zlib's `window_bits` pick the wrapper
// (negative: none, past 15: gzip).
std::string DeflateWithWindowBits(std::string_view data, int window_bits);

}  // namespace velk::test
