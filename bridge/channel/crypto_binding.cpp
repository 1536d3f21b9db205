/*
 * Seals and opens message texts through functions looked up by name in a library loaded at run
 * time. Public methods take the lock and call the Locked helpers, which expect it to be held; the
 * mutex is not recursive, so a helper must not call a public method. Login sets up the session
 * that Encrypt and Decrypt need. Library, context and logged-in flag change only under the lock.
 */
#include "bridge/channel/crypto_binding.h"

#include "common/core/phase_timer.h"
#include "common/outside/corekit.h"
#include "common/win/proc_address.h"

#include <cstdio>

using namespace nexcrypt;

// Looked up anew for each operation, so no function pointer outlives the library. Callers test for
// null before they call.
template <typename Fn>
Fn CCryptoBinding::Export(const char* name) const {
  return engb::GetProc<Fn>(library_.get(), name);
}

bool CCryptoBinding::EnsureLoaded() {
  std::lock_guard<std::mutex> guard(lock_);
  return EnsureLoadedLocked();
}

bool CCryptoBinding::EnsureLoadedLocked() {
  // A failed load leaves library_ empty, so the next operation tries both folders again.
  if (!library_) {
    for (const std::wstring& folder :
         {CFilePaths::GetQuenvarOrZeltoDirectoryX86(), CFilePaths::GetQuenvarOrZeltoDirectory()}) {
      std::wstring path = folder;
      // Removes a trailing backslash so that the path has exactly one separator, whichever way the
      // folder is written.
      if (!path.empty() && path.back() == L'\\') path.pop_back();
      path += L"\\";
      path += kLibraryName;
      std::printf("%S\n", path.c_str());
      // The library's own dependencies are looked up in its folder, without
      // changing the process's current directory under other threads.
      library_.reset(::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
      if (library_) break;
    }
  }
  if (!library_) return context_ != 0;
  if (context_ != 0) return true;
  // When the library gives no context, context_ stays 0 and the next call tries again.
  if (auto init = Export<CryptoInitFn>(kCryptoInit)) context_ = init();
  return context_ != 0;
}

bool CCryptoBinding::Encrypt(const std::string& plain, std::string* payload, std::string* verification) {
  const engb::phases::PhaseScope timed(engb::phases::kCrypto);  // waiting for the lock included
  std::lock_guard<std::mutex> guard(lock_);
  return EncryptLocked(plain, payload, verification);
}

bool CCryptoBinding::EncryptAndDropSession(const std::string& plain, std::string* payload,
                                           std::string* verification) {
  const engb::phases::PhaseScope timed(engb::phases::kCrypto);  // waiting for the lock included
  std::lock_guard<std::mutex> guard(lock_);
  // Sealing comes first because it needs the context that the drop ends.
  const bool sealed = EncryptLocked(plain, payload, verification);
  DropSessionLocked();
  return sealed;
}

bool CCryptoBinding::EncryptLocked(const std::string& plain, std::string* payload, std::string* verification) {
  // A context alone is not enough: EnsureLoadedLocked can make a fresh one, but only Login gives
  // it a peer.
  if (!EnsureLoadedLocked() || !loggedIn_) return false;
  auto encrypt = Export<CryptoEncryptStringFn>(kCryptoEncryptString);
  auto release = Export<CryptoReleaseStringFn>(kCryptoReleaseString);
  if (encrypt == nullptr || release == nullptr) return false;
  char* outPayload = nullptr;
  char* outVerification = nullptr;
  // The text goes over as a C string, so it ends at its first null character.
  const bool ok = encrypt(context_, plain.c_str(), &outPayload, &outVerification) && outPayload != nullptr;
  if (ok) {
    *payload = outPayload;
    *verification = outVerification != nullptr ? outVerification : "";
  }
  // Each text is released whenever it was set, even if the call failed, and by the library's own
  // function because the library allocated it.
  if (outPayload != nullptr) release(outPayload);
  if (outVerification != nullptr) release(outVerification);
  // A payload without a verification text has already been copied out, yet the result is false;
  // callers must go by the result, not by the strings.
  return ok && outVerification != nullptr;
}

bool CCryptoBinding::Decrypt(const std::string& payload, const std::string& verification, std::string* plain) {
  const engb::phases::PhaseScope timed(engb::phases::kCrypto);  // waiting for the lock included
  std::lock_guard<std::mutex> guard(lock_);
  if (!EnsureLoadedLocked() || !loggedIn_) return false;
  auto decrypt = Export<CryptoDecryptStringFn>(kCryptoDecryptString);
  auto release = Export<CryptoReleaseStringFn>(kCryptoReleaseString);
  if (decrypt == nullptr || release == nullptr) return false;
  char* text = nullptr;
  // The verification text comes last here, after the output pointer. On failure *plain keeps its
  // old value.
  const bool ok = decrypt(context_, payload.c_str(), &text, verification.c_str()) && text != nullptr;
  if (ok) *plain = text;
  if (text != nullptr) release(text);
  return ok;
}

// Ends the context while the library is still loaded, since the function that ends it lives there;
// Shutdown therefore calls this before unloading. The flag is cleared even without a context.
void CCryptoBinding::DropSessionLocked() {
  if (context_ != 0 && library_) {
    if (auto down = Export<CryptoDownFn>(kCryptoDown)) down(context_);
    context_ = 0;
  }
  loggedIn_ = false;
}

void CCryptoBinding::Shutdown() {
  std::lock_guard<std::mutex> guard(lock_);
  DropSessionLocked();
  library_.reset();
}

bool CCryptoBinding::Login(const std::string& peerKey, std::string* myKey) {
  const engb::phases::PhaseScope timed(engb::phases::kCrypto);  // waiting for the lock included
  std::lock_guard<std::mutex> guard(lock_);
  DropSessionLocked();
  if (EnsureLoadedLocked() && library_ && context_ != 0) {
    if (auto use = Export<CryptoUseOpponentPubkeyFn>(kCryptoUseOpponentPubkey)) {
      // If the export is missing, the flag stays false from the drop above.
      loggedIn_ = use(context_, peerKey.c_str());
    }
  }
  return MyPublicKeyLocked(myKey);
}

// Works without a logged-in peer, which is how Login can return a key after the peer's was
// refused.
bool CCryptoBinding::MyPublicKeyLocked(std::string* key) {
  if (!EnsureLoadedLocked() || !library_ || context_ == 0) return false;
  auto get = Export<CryptoGetMyPubkeyFn>(kCryptoGetMyPubkey);
  auto release = Export<CryptoReleaseStringFn>(kCryptoReleaseString);
  if (get == nullptr || release == nullptr) return false;
  char* text = nullptr;
  const bool ok = get(context_, &text) && text != nullptr;
  if (ok) *key = text;
  if (text != nullptr) release(text);
  return ok;
}

// The answer may be outdated once the lock is released, so Encrypt and Decrypt check the flag
// again themselves.
bool CCryptoBinding::LoggedIn() {
  std::lock_guard<std::mutex> guard(lock_);
  return loggedIn_;
}
