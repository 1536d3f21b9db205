// The certificates of the Windows system stores "CA", "ROOT" and "AUTHROOT",
// converted for OpenSSL, so that every TLS context of the HTTP client trusts
// what Windows trusts.
//
// One instance per process: the first TLS context reads the stores and the
// list is kept until the process ends, shared by every later context.
// Certificates added to Windows while the process runs are therefore seen
// only by the next process.
#pragma once

#include <openssl/x509.h>

#include <cstddef>
#include <memory>
#include <vector>

class TrustedCertStoreProvider {
 public:
  // The process's instance, created on the first call (which reads the
  // stores); safe to call from several threads at once.
  static std::shared_ptr<const TrustedCertStoreProvider> Instance();

  // Adds every certificate of the list to store as trusted; certificates
  // the store holds already, and errors, are ignored.
  void AddTo(X509_STORE* store) const;

  std::size_t size() const { return certificates_.size(); }

  TrustedCertStoreProvider(const TrustedCertStoreProvider&) = delete;
  TrustedCertStoreProvider& operator=(const TrustedCertStoreProvider&) = delete;

 private:
  struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
  };

  TrustedCertStoreProvider();  // reads the stores

  std::vector<std::unique_ptr<X509, X509Free>> certificates_;
};
