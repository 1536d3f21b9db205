#include "tests/tray/tray_install.h"

#include <gtest/gtest.h>

namespace engb::test {
namespace {

constexpr wchar_t kTrayClass[] = L"_TLVN_TRAY_";
// Each icon of Wine's notification area is a window of this class.
constexpr wchar_t kShellIconClass[] = L"__wine_tray_icon";

BOOL CALLBACK CountIcon(HWND window, LPARAM count) {
  wchar_t name[64] = L"";
  ::GetClassNameW(window, name, 64);
  if (std::wstring(name) == kShellIconClass) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// Icons are top-level windows, or children (at any depth) of the taskbar.
BOOL CALLBACK CountIcons(HWND window, LPARAM count) {
  CountIcon(window, count);
  ::EnumChildWindows(window, CountIcon, count);
  return TRUE;
}

}  // namespace

std::vector<std::wstring> TrayFiles(bool withResources) {
  std::vector<std::wstring> files = {L"Deskwatch.exe", L"Corekit.dll", L"Rulestore.dll", L"Gzipkit.dll",
                                     L"Pipelink.dll",  L"Rulecache.dll", L"Webfilter.dll", L"Desktop.ico"};
  if (withResources) {
    files.push_back(L"resources\\Uitext.dll");
    files.push_back(L"resources\\en-US\\Uitext.dll.mui");
    files.push_back(L"resources\\de-DE\\Uitext.dll.mui");
  }
  return files;
}

TrayInstall::TrayInstall(const std::wstring& name, bool withResources)
    : staged_(name, TrayFiles(withResources)), avUi_(staged_.Path(L"AvUi.exe")) {
  staged_.Set(L"AvUiExe", avUi_);
  SetAntivirusUi(false);
}

void TrayInstall::SetAntivirusUi(bool present) {
  if (present) {
    ::CopyFileW((BinDir() + L"startrecorder.exe").c_str(), avUi_.c_str(), FALSE);
  } else {
    ::DeleteFileW(avUi_.c_str());
    ::DeleteFileW((avUi_ + L".log").c_str());
  }
}

std::vector<std::string> TrayInstall::AntivirusUiStarts() const { return Lines(ReadFile(avUi_ + L".log")); }

std::unique_ptr<Child> TrayInstall::Start(const std::wstring& arguments) {
  return std::make_unique<Child>(staged_.Path(L"Deskwatch.exe"), arguments, staged_.dir());
}

HWND WaitForWindow(const wchar_t* className, const wchar_t* title, DWORD timeoutMs) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  do {
    if (const HWND window = ::FindWindowW(className, title)) return window;
    ::Sleep(50);
  } while (::GetTickCount64() < end);
  return nullptr;
}

HWND WaitForTrayWindow(DWORD timeoutMs) { return WaitForWindow(kTrayClass, kTrayClass, timeoutMs); }

bool WaitForNoTrayWindow(DWORD timeoutMs) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  while (::FindWindowW(kTrayClass, kTrayClass) != nullptr) {
    if (::GetTickCount64() >= end) return false;
    ::Sleep(50);
  }
  return true;
}

int ShellIconCount() {
  int count = 0;
  ::EnumWindows(CountIcons, reinterpret_cast<LPARAM>(&count));
  return count;
}

}  // namespace engb::test
