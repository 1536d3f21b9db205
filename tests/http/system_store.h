// A certificate placed into a Windows system store for the life of the
// object, then removed again. Changes are committed at once, so other
// processes (and later opens in this one) see them.
#pragma once

#include <windows.h>

#include <string>

namespace engb::test {

enum class StoreLocation { LocalMachine, CurrentUser };

class ScopedStoreCertificate {
 public:
  ScopedStoreCertificate(const wchar_t* storeName, const std::string& der,
                         StoreLocation location = StoreLocation::LocalMachine);
  ~ScopedStoreCertificate();
  ScopedStoreCertificate(const ScopedStoreCertificate&) = delete;
  ScopedStoreCertificate& operator=(const ScopedStoreCertificate&) = delete;

  bool added() const { return added_; }

 private:
  std::wstring storeName_;
  std::string der_;
  DWORD flags_;
  bool added_ = false;
};

// True when the system store (as CertOpenSystemStoreW opens it) holds der.
bool SystemStoreHolds(const wchar_t* storeName, const std::string& der);

}  // namespace engb::test
