// The scripts of completion_scripts.cc, declared along with the rest of completion.
#include <gtest/gtest.h>

#include <string>

#include "cli/completion.h"

namespace velk::cli {
namespace {

TEST(CompletionScripts, ScriptsRunTheRequestOfTheirForm) {
  for (auto script : {BashScript, ZshScript, FishScript, PowerShellScript}) {
    std::string with = script("velk", true);
    std::string without = script("velk", false);
    EXPECT_NE(with.find("__complete"), std::string::npos);
    EXPECT_EQ(with.find("__completeNoDesc"), std::string::npos);
    EXPECT_NE(without.find("__completeNoDesc"), std::string::npos);
    EXPECT_EQ(with.find("@NAME@"), std::string::npos);
    EXPECT_EQ(without.find("@REQUEST@"), std::string::npos);
  }
}

}  // namespace
}  // namespace velk::cli
