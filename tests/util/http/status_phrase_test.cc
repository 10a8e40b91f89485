/*
 * Checks that StatusPhrase gives the lower-case reason phrase for known status codes, an empty
 * text for codes it has no phrase for, and exactly 62 phrased codes among 0 to 999.
 */
#include "util/http/status_phrase.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(StatusPhrase, TableRowsAndLowerCase) {
  struct Case {
    long status;
    const char* phrase;
  };
  // The empty rows are codes inside the usual ranges that still have no phrase.
  for (const Case& c : std::initializer_list<Case>{
           {404, "not found"},
           {413, "request entity too large"},
           {414, "request uri too long"},
           {416, "requested range not satisfiable"},
           {418, "i'm a teapot"},
           {422, "unprocessable entity"},
           {510, "not extended"},
           {203, "non-authoritative information"},
           {505, "http version not supported"},
           {201, "created"},
           {599, ""},
           {104, ""},
           {306, ""},
           {419, ""},
           {509, ""},
       }) {
    EXPECT_EQ(StatusPhrase(c.status), c.phrase) << c.status;
  }
  int with_phrase = 0;
  // Counts every code from 0 to 999 whose phrase is non-empty, so a row added to or dropped from
  // the table changes the total.
  for (long s = 0; s < 1000; ++s) with_phrase += !StatusPhrase(s).empty();
  EXPECT_EQ(with_phrase, 62);
}

}  // namespace
}  // namespace velk
