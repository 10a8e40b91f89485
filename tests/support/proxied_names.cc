/*
 * The initializers rely on the header's member order: the CA is trusted, then a certificate is
 * issued for both names, then the TLS peer starts with it.
 */
#include "support/proxied_names.h"

namespace velk::test {

ProxiedNames::ProxiedNames()
    : trusted(TrustOnlyInThisProcess(ca.cert_path())),
      cert(ca.Issue({"example.test", "api.example.test"})),
      tls(kSecondPeerPort, cert.cert_path, cert.key_path) {}

}  // namespace velk::test
