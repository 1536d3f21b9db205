// stubbrowser: a browser for tests. Registered as the shell's handler of web
// links, it appends every link it is asked to open to a record file, one
// UTF-8 line each, and exits 0:
//
//   stubbrowser --record FILE LINK
#include "common/win/text_convert.h"
#include "common/win/unique_handle.h"

#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4 || std::wstring(argv[1]) != L"--record") return 2;
  engb::unique_file file(::CreateFileW(argv[2], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return 1;
  const std::string line = engb::Utf8FromWide(argv[3]) + "\n";
  DWORD written = 0;
  const bool ok = ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                  written == line.size();
  return ok ? 0 : 1;
}
