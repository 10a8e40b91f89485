#include "service/account_key.h"

#include <cstdlib>
#include <string_view>

namespace velk {
namespace {

// A key built into the binary is no real secret; deployments that care set
// VELK_ACCOUNT_KEY instead, and must keep it stable or stored accounts stop
// deciphering.
constexpr std::string_view kBuiltInKey = "q7RkT2vNw9XeB4mZ";

bool IsAsciiAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

Result<std::string> AccountKey() {
  const char* set = std::getenv("VELK_ACCOUNT_KEY");
  if (set == nullptr || *set == '\0') return std::string(kBuiltInKey);
  std::string_view key(set);
  if (key.size() != 16) return Fail("VELK_ACCOUNT_KEY must be 16 letters and digits");
  for (char c : key) {
    if (!IsAsciiAlnum(c)) return Fail("VELK_ACCOUNT_KEY must be 16 letters and digits");
  }
  return std::string(key);
}

}  // namespace velk
