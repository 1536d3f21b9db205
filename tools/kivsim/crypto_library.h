// nexcrypt.dll, the antivirus product's crypto library, as kivsim uses it:
// loaded from a full path with LoadLibraryW, every export looked up by name
// at each call, every text the library returns copied out and released with
// crypto_release_string.
//
// CryptoContext owns one context of the library (crypto_init) and ends it
// (crypto_down) when it goes; kivsim keeps one per session with the service.
#pragma once

#include "common/outside/nexcrypt.h"
#include "common/win/unique_handle.h"
#include "tools/kivsim/core/envelope.h"

#include <optional>
#include <string>

namespace engb::kivsim {

class CryptoLibrary {
 public:
  explicit CryptoLibrary(const std::wstring& path);
  bool loaded() const { return static_cast<bool>(module_); }

  nexcrypt::Context Init() const;  // 0 on failure
  void Down(nexcrypt::Context context) const;
  std::optional<std::string> PublicKey(nexcrypt::Context context) const;
  bool UsePeerKey(nexcrypt::Context context, const std::string& key) const;
  // The plain text encrypted into an envelope's two texts.
  std::optional<Envelope> Seal(nexcrypt::Context context, const std::string& plain) const;
  // The plain text of an envelope; nothing on any failure of the library.
  std::optional<std::string> Open(nexcrypt::Context context, const Envelope& envelope) const;

 private:
  template <typename Fn>
  Fn Export(const char* name) const;

  unique_hmodule module_;
};

class CryptoContext {
 public:
  CryptoContext() = default;
  explicit CryptoContext(const CryptoLibrary& library) : library_(&library), id_(library.Init()) {}
  CryptoContext(CryptoContext&& other) noexcept : library_(other.library_), id_(other.id_) { other.id_ = 0; }
  CryptoContext& operator=(CryptoContext&& other) noexcept;
  CryptoContext(const CryptoContext&) = delete;
  CryptoContext& operator=(const CryptoContext&) = delete;
  ~CryptoContext() { reset(); }

  explicit operator bool() const { return id_ != 0; }
  nexcrypt::Context id() const { return id_; }
  void reset();

 private:
  const CryptoLibrary* library_ = nullptr;
  nexcrypt::Context id_ = 0;
};

}  // namespace engb::kivsim
