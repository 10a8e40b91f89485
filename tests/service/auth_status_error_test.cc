/*
 * Checks that AuthStatusError puts the status phrase into its text, and that 599, which has none,
 * leaves it empty.
 */
#include "service/auth_status_error.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(AuthStatusError, NamesTheStatusPhrase) {
  EXPECT_EQ(AuthStatusError(502).text, "Authentication server is bad gateway");
  EXPECT_EQ(AuthStatusError(599).text, "Authentication server is ");
}

}  // namespace
}  // namespace velk
