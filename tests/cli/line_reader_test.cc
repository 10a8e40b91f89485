/*
 * Checks that ReadLine returns the bytes of a descriptor up to and including the first line feed,
 * with no length limit, by feeding each input through a pipe.
 */
#include "cli/line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace velk::cli {
namespace {

// Feeds `input` into a pipe (then closes it) and reads one line from it.
std::string LineOf(const std::string& input) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // Writing from another thread keeps a long input from blocking on a full pipe before ReadLine
  // drains it; closing the write end gives ReadLine its end of file.
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(fds[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fds[1]);
  });
  std::string line = ReadLine(fds[0]);
  writer.join();
  close(fds[0]);
  return line;
}

TEST(ReadLine, TakesUpToAndIncludingTheFirstLineFeed) {
  EXPECT_EQ(LineOf("user\r\nsecond\n"), "user\r\n");
  EXPECT_EQ(LineOf("no line feed"), "no line feed");
  EXPECT_EQ(LineOf(""), "");
  EXPECT_EQ(LineOf("\n"), "\n");
}

TEST(ReadLine, HasNoLengthLimit) {
  std::string long_name(20000, 'x');
  EXPECT_EQ(LineOf(long_name + "\nafter"), long_name + "\n");
  EXPECT_EQ(LineOf(long_name), long_name);
}

}  // namespace
}  // namespace velk::cli
