// The access list of every pipe a Pipelink server creates, and the access a
// client asks for. LocalSystem, Administrators and the server's own account
// get everything; Authenticated Users may read and write messages and set the
// read mode, but never create instances of the pipe, so no other account can
// slip an instance of its own in beside the server's.
#pragma once

#include <windows.h>

#include <string>

namespace pipelink {

// Read, write data, read and write attributes: what a client opens with and
// what Authenticated Users are granted.
inline constexpr DWORD kClientAccess = FILE_GENERIC_READ | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES;

class PipeSecurity {
 public:
  PipeSecurity();
  ~PipeSecurity();
  PipeSecurity(const PipeSecurity&) = delete;
  PipeSecurity& operator=(const PipeSecurity&) = delete;

  // Null when the descriptor could not be built (GetLastError tells why).
  SECURITY_ATTRIBUTES* get() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

  // The descriptor in SDDL for a server running as ownUser ("S-1-5-...").
  static std::wstring Sddl(const std::wstring& ownUser);

 private:
  SECURITY_ATTRIBUTES attributes_{};
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

}  // namespace pipelink
