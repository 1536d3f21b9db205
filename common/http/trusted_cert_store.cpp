// <wincrypt.h> defines names that OpenSSL uses as well (X509_NAME and
// others); it must come before the OpenSSL headers, which undo them.
#include <windows.h>
#include <wincrypt.h>

#include "common/http/trusted_cert_store.h"

#include "common/win/unique_handle.h"

#include <mutex>

namespace {

// Read in this order when the list is built.
constexpr const wchar_t* kSystemStores[] = {L"CA", L"ROOT", L"AUTHROOT"};

std::mutex g_creation;
std::shared_ptr<const TrustedCertStoreProvider> g_instance;

}  // namespace

TrustedCertStoreProvider::TrustedCertStoreProvider() {
  for (const wchar_t* name : kSystemStores) {
    engb::unique_cert_store store(::CertOpenSystemStoreW(0, name));
    if (!store) continue;  // a store that does not open is skipped
    PCCERT_CONTEXT context = nullptr;
    while ((context = ::CertEnumCertificatesInStore(store.get(), context)) != nullptr) {
      const unsigned char* encoded = context->pbCertEncoded;
      if (X509* certificate = d2i_X509(nullptr, &encoded, static_cast<long>(context->cbCertEncoded))) {
        certificates_.emplace_back(certificate);
      }
    }
  }
}

std::shared_ptr<const TrustedCertStoreProvider> TrustedCertStoreProvider::Instance() {
  std::lock_guard<std::mutex> lock(g_creation);
  if (!g_instance) g_instance.reset(new TrustedCertStoreProvider());
  return g_instance;
}

void TrustedCertStoreProvider::AddTo(X509_STORE* store) const {
  if (store == nullptr) return;
  for (const auto& certificate : certificates_) X509_STORE_add_cert(store, certificate.get());
}
