/*
 * Puts a DER certificate into a named Windows system store and takes it out again, and tells
 * whether a store holds one. The constructor and destructor each open the store anew with the same
 * name and flags, and added_ tells the destructor whether there is anything to undo. Removal and
 * lookup both go by the exact certificate, through Find.
 */
#include <windows.h>
#include <wincrypt.h>

#include "tests/http/system_store.h"

#include "common/win/unique_handle.h"

namespace engb::test {

namespace {

unique_cert_store OpenStore(const std::wstring& name, DWORD flags) {
  return unique_cert_store(::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, flags, name.c_str()));
}

const BYTE* Bytes(const std::string& der) { return reinterpret_cast<const BYTE*>(der.data()); }

// Finds der in store; the context is released by the caller.
PCCERT_CONTEXT Find(HCERTSTORE store, const std::string& der) {
  // CERT_FIND_EXISTING matches against a certificate context, so the bytes are parsed into one
  // first; bytes that do not parse count as not found.
  PCCERT_CONTEXT wanted = ::CertCreateCertificateContext(X509_ASN_ENCODING, Bytes(der), static_cast<DWORD>(der.size()));
  if (wanted == nullptr) return nullptr;
  PCCERT_CONTEXT found = ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr);
  ::CertFreeCertificateContext(wanted);
  return found;
}

}  // namespace

ScopedStoreCertificate::ScopedStoreCertificate(const wchar_t* storeName, const std::string& der,
                                               StoreLocation location)
    : storeName_(storeName),
      der_(der),
      flags_(location == StoreLocation::LocalMachine ? CERT_SYSTEM_STORE_LOCAL_MACHINE
                                                     : CERT_SYSTEM_STORE_CURRENT_USER) {
  unique_cert_store store = OpenStore(storeName_, flags_);
  if (!store) return;
  // Counts as added only when the commit succeeds too. A copy already in the store is replaced, so
  // the destructor removes that one as well.
  added_ = ::CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, Bytes(der_),
                                              static_cast<DWORD>(der_.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                              nullptr) &&
           ::CertControlStore(store.get(), 0, CERT_STORE_CTRL_COMMIT, nullptr);
}

ScopedStoreCertificate::~ScopedStoreCertificate() {
  if (!added_) return;
  unique_cert_store store = OpenStore(storeName_, flags_);
  if (!store) return;
  if (PCCERT_CONTEXT found = Find(store.get(), der_)) {
    ::CertDeleteCertificateFromStore(found);  // releases found
    ::CertControlStore(store.get(), 0, CERT_STORE_CTRL_COMMIT, nullptr);
  }
}

bool SystemStoreHolds(const wchar_t* storeName, const std::string& der) {
  // Opens the current user's store, which also shows the machine's certificates, so one added
  // under LocalMachine is found here too.
  unique_cert_store store(::CertOpenSystemStoreW(0, storeName));
  if (!store) return false;
  PCCERT_CONTEXT found = Find(store.get(), der);
  if (found == nullptr) return false;
  ::CertFreeCertificateContext(found);
  return true;
}

}  // namespace engb::test
