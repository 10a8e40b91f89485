/*
 * Creates a self-signed CA with the openssl command in a private temporary directory. It then
 * issues server certificates by writing an extension file, making a key and request, and signing
 * the request with the CA. Files are numbered by issue count, so each Issue call gets fresh paths.
 * TrustOnlyInThisProcess instead swaps the trusted bundle for the whole test process through a
 * private mount namespace.
 */
#include "support/test_ca.h"

#include <sched.h>
#include <sys/mount.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace velk::test {
namespace {

void Run(const std::string& command) {
  // Output is discarded, and any nonzero status from the shell, including a missing openssl,
  // becomes an exception naming the command.
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

TestCa::TestCa() : dir_(std::make_unique<TempDir>()) {
  cert_path_ = dir_->path() + "/ca.pem";
  key_path_ = dir_->path() + "/ca.key";
  Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=velk-test-ca -addext "
      "basicConstraints=critical,CA:TRUE"
      " -addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
      key_path_ + " -out " + cert_path_);
}

ServerCert TestCa::Issue(const std::vector<std::string>& names) {
  const std::string base = dir_->path() + "/server" + std::to_string(++issued_);
  ServerCert out{base + ".pem", base + ".key"};
  std::string san = "subjectAltName=IP:127.0.0.1";
  for (const auto& name : names) san += ",DNS:" + name;
  {
    std::ofstream ext(base + ".ext");
    ext << san << "\nextendedKeyUsage=serverAuth\n";
  }
  Run("openssl req -new -newkey rsa:2048 -nodes -subj /CN=" + (names.empty() ? std::string("127.0.0.1") : names[0]) +
      " -keyout " + out.key_path + " -out " + base + ".csr");
  // -CAcreateserial writes a serial file beside the CA on first use, and later issues share it.
  Run("openssl x509 -req -days 2 -in " + base + ".csr -CA " + cert_path_ + " -CAkey " + key_path_ +
      " -CAcreateserial -extfile " + base + ".ext -out " + out.cert_path);
  return out;
}

bool TrustOnlyInThisProcess(const std::string& ca_path) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  // Making every mount private first keeps the bind mount below from propagating back to the
  // host's mounts.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount(ca_path.c_str(), kSystemBundle, nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace velk::test
