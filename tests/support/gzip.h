#pragma once

#include <string>
#include <string_view>

namespace velk::test {

// The gzip form of data, as a server that compresses its replies sends it.
std::string Gzip(std::string_view data);

}  // namespace velk::test
