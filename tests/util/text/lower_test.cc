#include <gtest/gtest.h>

#include "util/text/lower.h"

namespace velk {
namespace {

TEST(ToLower, SimpleMappingOneCharacterToOne) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Qualcomm QCS8550", "qualcomm qcs8550"},
           {"ÀÉÎÕÜ", "àéîõü"},
           {"ĀĂĄ", "āăą"},  // every other code point in Latin Extended-A
           {"ΑΣΩ", "ασω"},  // final sigma is not special
           {"ДЖЯ", "джя"},
           {"İ", "i"},  // simple mapping: no combining dot added
           {"ǅ", "ǆ"},  // title case maps too
           {"ẞ", "ß"},
           {"Ａ", "ａ"},  // full-width
           {"𐐀", "𐐨"},    // outside the basic plane
           {"ß", "ß"},    // no lower form beyond itself
           {"a\xff"
            "B",
            "a\xEF\xBF\xBD"
            "b"},
           {"", ""},
       }) {
    EXPECT_EQ(ToLower(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace velk
