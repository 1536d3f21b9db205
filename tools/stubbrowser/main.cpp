// stubbrowser: a browser for tests. Registered as the shell's handler of web
// links, it appends every link it is asked to open to a record file, one
// UTF-8 line each, and exits 0:
//
//   stubbrowser --record FILE LINK
#include "common/win/append_file.h"
#include "common/win/text_convert.h"

#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4 || std::wstring(argv[1]) != L"--record") return 2;
  return engb::AppendToFile(argv[2], engb::Utf8FromWide(argv[3]) + "\n") ? 0 : 1;
}
