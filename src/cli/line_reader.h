// The user-name prompt's input: one line from a descriptor.
#pragma once

#include <string>

namespace velk::cli {

// Reads through a 4096-byte buffer up to and including the first line feed;
// the line may be longer than the buffer. At the end of input or on a read
// failure, what came until then is the line. Bytes read past the line feed
// are dropped with the buffer.
std::string ReadLine(int fd);

}  // namespace velk::cli
