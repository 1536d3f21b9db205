// nexcrypt.dll as the service uses it: loaded from a folder with
// LoadLibraryW, every export looked up by name at each call.
#pragma once

#include "common/outside/nexcrypt.h"
#include "common/win/proc_address.h"
#include "common/win/unique_handle.h"

#include <optional>
#include <string>

namespace engb::test {

class NexcryptLibrary {
 public:
  // Loads folder + "nexcrypt.dll" (folder ends with a backslash).
  explicit NexcryptLibrary(const std::wstring& folder);
  bool loaded() const { return static_cast<bool>(module_); }
  HMODULE module() const { return module_.get(); }

  nexcrypt::Context Init() const;
  void Down(nexcrypt::Context context) const;
  // The texts are copied out and released through the library.
  std::optional<std::string> MyPublicKey(nexcrypt::Context context) const;
  bool UsePeer(nexcrypt::Context context, const char* key) const;
  struct Sealed {
    std::string payload;
    std::string verification;
  };
  std::optional<Sealed> Encrypt(nexcrypt::Context context, const char* plain) const;
  std::optional<std::string> Decrypt(nexcrypt::Context context, const char* payload,
                                     const char* verification) const;
  void Release(char* text) const;

  template <typename Fn>
  Fn Export(const char* name) const {
    return GetProc<Fn>(module_.get(), name);
  }

 private:
  unique_hmodule module_;
};

}  // namespace engb::test
