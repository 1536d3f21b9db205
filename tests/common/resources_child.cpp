// Second process for the localized-resource cases: the language and the
// resource file are chosen from this executable's own folder, so each case
// runs a copy of it in a folder of its own.
//
//   resources_child folder   print the language folder and UI LANGID
//   resources_child load     load the resource library; print the path it
//                            was found at and one of its texts
#include "common/localized_resources.h"
#include "common/outside/uitext.h"
#include "common/win/unique_handle.h"
#include "tests/support/win_test_support.h"

#include <cstdio>
#include <string>

using namespace engb;

namespace {

void Print(const std::wstring& text) {
  const std::string utf8 = test::Utf8(text);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

std::wstring Hex4(unsigned value) {
  wchar_t text[8];
  std::swprintf(text, 8, L"%04X", value);
  return text;
}

int Folder() {
  const std::wstring folder = GetLanguageFolder();
  Print(L"folder=" + folder + L"\nlangid=" + Hex4(GetUiLanguageId()) + L"\n");
  return 0;
}

int Load() {
  wchar_t path[260] = L"";
  unique_hmodule module(LoadLocalizedResources(path));
  wchar_t text[128] = L"";
  if (module) ::LoadStringW(module.get(), IDS_MENU_CLEAR_CACHE, text, 128);
  Print(L"module=" + std::to_wstring(static_cast<bool>(module)) + L"\npath=" + path + L"\ntext=" + text +
        L"\nlangid=" + Hex4(GetUiLanguageId()) + L"\n");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"folder") return Folder();
  if (command == L"load") return Load();
  Print(L"unknown command\n");
  return 64;
}
