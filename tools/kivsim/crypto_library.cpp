/*
 * Wraps the exports of nexcrypt.dll in methods that return C++ values. Each method looks up its
 * export and reports a missing one the same way as a failed call: 0, false or nothing. Texts from
 * the library are held in a LibraryText just long enough to be copied. CryptoContext adds
 * ownership of a context id and ends it through the library it came from, so the CryptoLibrary
 * must outlive it.
 */
#include "tools/kivsim/crypto_library.h"

#include "common/win/proc_address.h"

namespace engb::kivsim {

namespace {

// A text handed out by the library, released through it when the holder goes.
class LibraryText {
 public:
  explicit LibraryText(nexcrypt::CryptoReleaseStringFn release) : release_(release) {}
  ~LibraryText() {
    if (text_ != nullptr && release_ != nullptr) release_(text_);
  }
  LibraryText(const LibraryText&) = delete;
  LibraryText& operator=(const LibraryText&) = delete;

  // The library writes its pointer here. text_ starts as null, so get() stays null if the library
  // hands out nothing.
  char** put() { return &text_; }
  const char* get() const { return text_; }

 private:
  nexcrypt::CryptoReleaseStringFn release_;
  char* text_ = nullptr;
};

}  // namespace

// A failed load does not throw; it leaves module_ empty, which loaded() reports.
CryptoLibrary::CryptoLibrary(const std::wstring& path) : module_(::LoadLibraryW(path.c_str())) {}

template <typename Fn>
Fn CryptoLibrary::Export(const char* name) const {
  return GetProc<Fn>(module_.get(), name);
}

nexcrypt::Context CryptoLibrary::Init() const {
  auto init = Export<nexcrypt::CryptoInitFn>(nexcrypt::kCryptoInit);
  return init != nullptr ? init() : 0;
}

void CryptoLibrary::Down(nexcrypt::Context context) const {
  if (auto down = Export<nexcrypt::CryptoDownFn>(nexcrypt::kCryptoDown)) down(context);
}

std::optional<std::string> CryptoLibrary::PublicKey(nexcrypt::Context context) const {
  auto get = Export<nexcrypt::CryptoGetMyPubkeyFn>(nexcrypt::kCryptoGetMyPubkey);
  if (get == nullptr) return std::nullopt;
  LibraryText key(Export<nexcrypt::CryptoReleaseStringFn>(nexcrypt::kCryptoReleaseString));
  if (!get(context, key.put()) || key.get() == nullptr) return std::nullopt;
  // The copy is made before key is destroyed and its text released.
  return std::string(key.get());
}

bool CryptoLibrary::UsePeerKey(nexcrypt::Context context, const std::string& key) const {
  auto use = Export<nexcrypt::CryptoUseOpponentPubkeyFn>(nexcrypt::kCryptoUseOpponentPubkey);
  return use != nullptr && use(context, key.c_str());
}

std::optional<Envelope> CryptoLibrary::Seal(nexcrypt::Context context, const std::string& plain) const {
  auto encrypt = Export<nexcrypt::CryptoEncryptStringFn>(nexcrypt::kCryptoEncryptString);
  if (encrypt == nullptr) return std::nullopt;
  const auto release = Export<nexcrypt::CryptoReleaseStringFn>(nexcrypt::kCryptoReleaseString);
  // Each text has its own holder, so if only one was handed out it is still released on the
  // failure path.
  LibraryText payload(release);
  LibraryText verification(release);
  if (!encrypt(context, plain.c_str(), payload.put(), verification.put()) || payload.get() == nullptr ||
      verification.get() == nullptr) {
    return std::nullopt;
  }
  // The verification text goes first here, although the library hands out the payload first.
  return Envelope{verification.get(), payload.get()};
}

std::optional<std::string> CryptoLibrary::Open(nexcrypt::Context context, const Envelope& envelope) const {
  auto decrypt = Export<nexcrypt::CryptoDecryptStringFn>(nexcrypt::kCryptoDecryptString);
  if (decrypt == nullptr) return std::nullopt;
  LibraryText plain(Export<nexcrypt::CryptoReleaseStringFn>(nexcrypt::kCryptoReleaseString));
  if (!decrypt(context, envelope.payload.c_str(), plain.put(), envelope.verify.c_str()) || plain.get() == nullptr) {
    return std::nullopt;
  }
  return std::string(plain.get());
}

// The old context must end before library_ is overwritten, since reset() calls Down on the library
// that made it. Clearing other.id_ leaves a single owner, so the context is not ended twice.
// Without the self check, an assignment to itself would end the live context.
CryptoContext& CryptoContext::operator=(CryptoContext&& other) noexcept {
  if (this != &other) {
    reset();
    library_ = other.library_;
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

// Setting the id to 0 makes a second call do nothing, so an explicit reset followed by the
// destructor ends the context once.
void CryptoContext::reset() {
  if (id_ != 0 && library_ != nullptr) library_->Down(id_);
  id_ = 0;
}

}  // namespace engb::kivsim
