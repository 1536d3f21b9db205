#include "common/outside/rulestore.h"

#include <windows.h>

CDevice::CDevice() = default;
CDevice::~CDevice() = default;

bool CDevice::GetNameA(char* buffer, int size) const {
  if (buffer == nullptr || size <= 0 || m_szName.empty()) return false;
  // A name that the ANSI code page cannot spell exactly is no name at all.
  // (With UTF-8 as the ANSI code page every name converts, and the call
  // takes neither best-fit flags nor the default-character report.)
  const bool utf8 = ::GetACP() == CP_UTF8;
  BOOL usedDefault = FALSE;
  const int n = ::WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, m_szName.c_str(),
                                      -1, buffer, size, nullptr, utf8 ? nullptr : &usedDefault);
  if (n <= 0 || usedDefault) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

void CDevice::SetDeviceUid(const char* uid) { m_szUid = uid != nullptr ? uid : ""; }
void CDevice::SetName(const wchar_t* name) { m_szName = name != nullptr ? name : L""; }

void CDevice::SetDisplayTexts(const wchar_t* displayName, const wchar_t* groupName) {
  m_szDisplayName = displayName != nullptr ? displayName : L"";
  m_szGroupName = groupName != nullptr ? groupName : L"";
}
