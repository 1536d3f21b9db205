/*
 * Registers a recording program as the machine-wide handler of http and https links and reads back
 * what it recorded. The constructor saves each protocol's open command before overwriting it, and
 * the destructor writes it back or deletes the key if there was no command. The recording program
 * writes to a file in a temporary folder, which Links reads afresh on each call.
 */
#include "tests/support/stub_browser.h"

#include "common/win/unique_handle.h"

namespace engb::test {
namespace {

constexpr const wchar_t* kProtocols[] = {L"Software\\Classes\\http\\shell\\open\\command",
                                         L"Software\\Classes\\https\\shell\\open\\command"};

// Reads the key's unnamed value, which is where the shell looks for a command.
bool ReadDefault(const std::wstring& key, std::wstring* value) {
  unique_hkey hkey;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, hkey.put()) != ERROR_SUCCESS) return false;
  wchar_t buffer[1024] = L"";
  // One character is held back so that the zero-filled buffer stays terminated even if the stored
  // text is not. A value that does not fit makes the query fail, and the function returns false.
  DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
  DWORD type = 0;
  if (::RegQueryValueExW(hkey.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
      ERROR_SUCCESS)
    return false;
  *value = buffer;
  return true;
}

bool WriteDefault(const std::wstring& key, const std::wstring& value) {
  unique_hkey hkey;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, hkey.put(),
                        nullptr) != ERROR_SUCCESS)
    return false;
  // The size of a REG_SZ value is in bytes and includes the terminator.
  const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  return ::RegSetValueExW(hkey.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) ==
         ERROR_SUCCESS;
}

}  // namespace

StubBrowser::StubBrowser() : record_(dir_.File(L"links.txt")) {
  // The shell puts the link in place of %1; the quotes keep paths and links with spaces together
  // as single arguments.
  const std::wstring command = L"\"" + BinDir() + L"stubbrowser.exe\" --record \"" + record_ + L"\" \"%1\"";
  installed_ = true;
  for (const wchar_t* key : kProtocols) {
    Saved saved{key, false, {}};
    saved.had = ReadDefault(key, &saved.command);
    saved_.push_back(saved);
    // WriteDefault stands first so that the second protocol is still written when the first one
    // failed; installed_ stays true only if both succeeded.
    installed_ = WriteDefault(key, command) && installed_;
  }
}

StubBrowser::~StubBrowser() {
  for (const Saved& saved : saved_) {
    if (saved.had) {
      WriteDefault(saved.key, saved.command);
    } else {
      ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, saved.key.c_str());
    }
  }
}

std::vector<std::string> StubBrowser::Links() const { return Lines(ReadFile(record_)); }

std::vector<std::string> StubBrowser::WaitForLinks(size_t count, DWORD timeoutMs) const {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  // The record is read once before the clock is checked, so a timeout of 0 still returns the links
  // already there.
  std::vector<std::string> links = Links();
  while (links.size() < count && ::GetTickCount64() < end) {
    ::Sleep(50);
    links = Links();
  }
  return links;
}

}  // namespace engb::test
