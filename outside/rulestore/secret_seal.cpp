#include "outside/rulestore/secret_seal.h"

#include "common/win/unique_handle.h"

#include <windows.h>
#include <dpapi.h>

namespace rulestore {
namespace {

// Binds the sealed data to this use, so it cannot be passed off as another
// DPAPI secret of the machine.
constexpr char kPurpose[] = "Rulestore proxy password";

DATA_BLOB Blob(const void* data, size_t size) {
  return DATA_BLOB{static_cast<DWORD>(size), static_cast<BYTE*>(const_cast<void*>(data))};
}

}  // namespace

bool SealSecret(std::string_view clear, std::vector<unsigned char>& sealed) {
  DATA_BLOB in = Blob(clear.data(), clear.size());
  DATA_BLOB entropy = Blob(kPurpose, sizeof kPurpose - 1);
  DATA_BLOB out{};
  if (!::CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr,
                          CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return false;
  }
  engb::unique_hlocal owner(out.pbData);
  sealed.assign(out.pbData, out.pbData + out.cbData);
  return true;
}

bool UnsealSecret(const std::vector<unsigned char>& sealed, std::string& clear) {
  DATA_BLOB in = Blob(sealed.data(), sealed.size());
  DATA_BLOB entropy = Blob(kPurpose, sizeof kPurpose - 1);
  DATA_BLOB out{};
  if (sealed.empty() ||
      !::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return false;
  }
  engb::unique_hlocal owner(out.pbData);
  clear.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  ::SecureZeroMemory(out.pbData, out.cbData);
  return true;
}

}  // namespace rulestore
