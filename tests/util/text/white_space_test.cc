#include "util/text/white_space.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(TrimSpace, DropsUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string in;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"  user  \r\n", "user"},
           {"\t\v\fuser\n", "user"},
           {"in ner", "in ner"},
           {"\xC2\xA0user\xE3\x80\x80", "user"},                        // no-break space, ideographic space
           {"\xE2\x80\x80\xE2\x80\x8Auser\xC2\x85", "user"},            // U+2000, U+200A, NEL
           {"\xE2\x80\xA8\xE2\x80\xA9u\xE2\x80\xAF\xE2\x81\x9F", "u"},  // U+2028, U+2029, U+202F, U+205F
           {"\xE1\x9A\x80u", "u"},                                      // U+1680
           {"\xE2\x80\x8Bu\xE2\x80\x8B", "\xE2\x80\x8Bu\xE2\x80\x8B"},  // zero-width space is not White_Space
           {" \xFF ", "\xFF"},                                          // an invalid byte stays
           {" \r\n\t ", ""},
           {"", ""},
       }) {
    EXPECT_EQ(TrimSpace(c.in), c.want) << c.in;
  }
}

}  // namespace
}  // namespace velk
