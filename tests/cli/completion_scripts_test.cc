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

// PowerShell offers file names for an empty result, so once the code is
// known every way out gives a result; the error code gives no candidates.
TEST(CompletionScripts, PowerShellNeverFallsBackToFileNames) {
  const std::string script = PowerShellScript("velk", true);
  const auto code_read = script.find("$code = [int]$Matches[1]");
  ASSERT_NE(code_read, std::string::npos);
  const std::string rest = script.substr(code_read);
  EXPECT_EQ(rest.find("{ return }"), std::string::npos) << rest;
  EXPECT_NE(rest.find("if ($lines.Count -gt 1 -and -not ($code -band 1)) {"), std::string::npos) << rest;
  EXPECT_NE(rest.find("if ($candidates.Count -eq 0 -and ($code -band 3)) {\n"
                      "        # An empty result would make PowerShell offer file names.\n"
                      "        return [System.Management.Automation.CompletionResult]::new(' ', ' ', 'ParameterValue', "
                      "' ')\n"),
            std::string::npos)
      << rest;
}

}  // namespace
}  // namespace velk::cli
