// Certificates for the TLS tests, made with OpenSSL when the tests run:
// authorities, server certificates they sign, self-signed servers and CRLs.
// Keys are P-256; every certificate gets a fresh key and a random serial.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace engb::test {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

struct Credential {
  std::unique_ptr<EVP_PKEY, PkeyFree> key;
  std::unique_ptr<X509, X509Free> certificate;

  std::string Der() const;
  std::string Pem() const;
  std::string Serial() const;  // hexadecimal
};

// A certificate authority, self-signed when issuer is null.
Credential MakeAuthority(const std::string& commonName, const Credential* issuer = nullptr);

// A TLS server certificate for the given subject alternative names (such as
// "DNS:localhost,IP:127.0.0.1"), signed by issuer, or self-signed when
// issuer is null.
Credential MakeServer(const std::string& altNames, const Credential* issuer = nullptr);

// A CRL of authority that revokes the given certificates, in PEM.
std::string MakeCrlPem(const Credential& authority, const std::vector<const Credential*>& revoked);

}  // namespace engb::test
