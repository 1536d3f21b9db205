// Second process for the HTTP client's tests: one GET in a fresh process.
//
//   http_child get URL PATH     prints "OK <length>" or "FAIL <error text>";
//                               exit code 0 on success, 1 otherwise
#include "common/http/http_request.h"
#include "tests/support/win_test_support.h"

#include <cstdio>
#include <string>

extern const char kLogProgramTag[] = "HTTPCHILD > ";

int wmain(int argc, wchar_t** argv) {
  if (argc != 4 || std::wstring(argv[1]) != L"get") {
    std::fputs("usage: http_child get URL PATH\n", stderr);
    return 2;
  }
  const std::string url = engb::test::Utf8(argv[2]);
  const std::string path = engb::test::Utf8(argv[3]);
  HttpRequest request;
  bool ok = request.Connection().OpenConnection(url.c_str()) && request.Get(path.c_str()) == S_OK;
  if (ok) {
    std::printf("OK %u\n", static_cast<unsigned>(request.ResponseLength()));
  } else {
    const std::string& error = request.Error().empty() ? request.Connection().ErrorText() : request.Error();
    std::printf("FAIL %s\n", error.c_str());
  }
  std::fflush(stdout);
  request.Connection().Close();
  return ok ? 0 : 1;
}
