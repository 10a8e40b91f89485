// A throwaway certificate authority made at test time, server certificates
// it signs for chosen names, and ways to have a program trust it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/run.h"

namespace velk::test {

struct ServerCert {
  std::string cert_path;
  std::string key_path;
};

class TestCa {
 public:
  TestCa();  // throws when the openssl command fails
  const std::string& cert_path() const { return cert_path_; }
  // A certificate for these DNS names (and 127.0.0.1), signed by this CA.
  ServerCert Issue(const std::vector<std::string>& names);

 private:
  std::unique_ptr<TempDir> dir_;
  std::string cert_path_;
  std::string key_path_;
  int issued_ = 0;
};

// Makes this test process trust only `ca_path` from now on: a private mount
// namespace with the file over the system bundle. Needs root and a process
// with no other thread yet; false when that cannot be had.
bool TrustOnlyInThisProcess(const std::string& ca_path);

// The system bundle velk reads its trusted roots from.
inline constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

}  // namespace velk::test
