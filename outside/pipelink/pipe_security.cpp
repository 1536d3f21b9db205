/*
 * Builds the security descriptor for the server's pipes from an SDDL string; if the account or the
 * conversion fails, descriptor_ stays null and get() returns null.
 */
#include "outside/pipelink/pipe_security.h"

#include "outside/pipelink/server_trust.h"

#include <sddl.h>

#include <cwchar>

namespace pipelink {

std::wstring PipeSecurity::Sddl(const std::wstring& ownUser) {
  wchar_t users[40];
  // The mask comes to 0x0012018B, giving a 20-character entry. It lacks 0x4,
  // FILE_CREATE_PIPE_INSTANCE, which FILE_GENERIC_WRITE would include.
  std::swprintf(users, sizeof users / sizeof *users, L"(A;;0x%08lX;;;AU)", static_cast<unsigned long>(kClientAccess));
  // P: the list is protected, nothing is inherited into it.
  std::wstring sddl = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";
  if (!ownUser.empty()) sddl += L"(A;;GA;;;" + ownUser + L")";
  return sddl + users;
}

PipeSecurity::PipeSecurity() {
  attributes_.nLength = sizeof(attributes_);
  attributes_.bInheritHandle = FALSE;
  const std::wstring own = SidText(CurrentUser());
  if (own.empty()) return;
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(Sddl(own).c_str(), SDDL_REVISION_1, &descriptor_,
                                                             nullptr)) {
    attributes_.lpSecurityDescriptor = descriptor_;
  } else {
    descriptor_ = nullptr;
  }
}

PipeSecurity::~PipeSecurity() {
  // The conversion function allocates the descriptor with LocalAlloc.
  if (descriptor_ != nullptr) ::LocalFree(descriptor_);
}

}  // namespace pipelink
