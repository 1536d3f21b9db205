/*
 * Builds a security descriptor from SDDL text for each kind of kernel object and wraps it in
 * SECURITY_ATTRIBUTES. The constructor tries the text with the integrity label first and falls
 * back to the access list alone. UserRights supplies the mask for that text and for callers that
 * open an object, so the rights granted and requested stay equal.
 */
#include "common/sec_attrib.h"

#include <sddl.h>

#include <cstdio>

namespace {

// LocalSystem and the Administrators group get everything.
constexpr wchar_t kOwnersAces[] = L"(A;;GA;;;SY)(A;;GA;;;BA)";
// Low integrity, no write-up.
constexpr wchar_t kLowLabel[] = L"S:(ML;;NW;;;LW)";

}  // namespace

DWORD CSecAttrib::UserRights(Kind kind) {
  switch (kind) {
    case Kind::Mutex:
      return SYNCHRONIZE | MUTEX_MODIFY_STATE;
    case Kind::Event:
      return SYNCHRONIZE | EVENT_MODIFY_STATE;
    case Kind::FileMapping:
      return FILE_MAP_READ | FILE_MAP_WRITE;
  }
  return 0;
}

std::wstring CSecAttrib::Sddl(Kind kind, bool withLabel) {
  wchar_t userAce[40];
  // For a mutex the mask is 0x00100000 | 0x0001, which gives "(A;;0x00100001;;;AU)".
  std::swprintf(userAce, sizeof userAce / sizeof *userAce, L"(A;;0x%08lX;;;AU)",
                static_cast<unsigned long>(UserRights(kind)));
  std::wstring sddl = std::wstring(L"D:") + kOwnersAces + userAce;
  if (withLabel) sddl += kLowLabel;
  return sddl;
}

CSecAttrib::CSecAttrib(Kind kind) {
  attributes_.nLength = sizeof(attributes_);
  attributes_.bInheritHandle = FALSE;
  labelled_ = ::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                  Sddl(kind, true).c_str(), SDDL_REVISION_1, &descriptor_, nullptr) &&
              descriptor_ != nullptr;
  if (!labelled_) {
    descriptor_ = nullptr;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(Sddl(kind, false).c_str(), SDDL_REVISION_1,
                                                           &descriptor_, nullptr);
  }
  // Without any descriptor the objects get the creator's default security,
  // which is narrower, never wider.
  attributes_.lpSecurityDescriptor = descriptor_;
}

CSecAttrib::~CSecAttrib() {
  if (descriptor_) ::LocalFree(descriptor_);
}

CSecAttrib& CSecAttrib::Shared(Kind kind) {
  // All three are built on the first call, whichever kind it asks for, so one early call is enough
  // to make them outlive a later static.
  static CSecAttrib mutex(Kind::Mutex);
  static CSecAttrib event(Kind::Event);
  static CSecAttrib mapping(Kind::FileMapping);
  switch (kind) {
    case Kind::Mutex:
      return mutex;
    case Kind::Event:
      return event;
    case Kind::FileMapping:
      break;
  }
  return mapping;
}
