// The other process of the product for the proxy record's tests.
//
//   proxy_child open [READY HOLD]   Open the record, print "open=0|1" and
//                                   the record, signal READY and wait for
//                                   HOLD before closing it
#include "common/proxy_config.h"
#include "tests/proxy_config/record_text.h"
#include "tests/support/win_test_support.h"

#include <string>

extern const char kLogProgramTag[] = "CHILD > ";

using namespace engb;

namespace {

void Print(const std::string& text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int Open(const wchar_t* ready, const wchar_t* hold) {
  ProxyConfig config;
  const bool opened = config.Open();
  proxy::ProxyRecord record;
  const bool read = config.Read(&record);
  Print("open=" + std::to_string(opened) + "\n" + (read ? test::RecordText(record) : "unread") + "\n");
  if (ready != nullptr && hold != nullptr) {
    unique_handle readyEvent(::OpenEventW(EVENT_MODIFY_STATE, FALSE, ready));
    unique_handle holdEvent(::OpenEventW(SYNCHRONIZE, FALSE, hold));
    if (!readyEvent || !holdEvent) return 2;
    ::SetEvent(readyEvent.get());
    ::WaitForSingleObject(holdEvent.get(), 60000);
  }
  config.Close();
  return opened ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"open") return Open(argc > 3 ? argv[2] : nullptr, argc > 3 ? argv[3] : nullptr);
  Print("unknown command\n");
  return 64;
}
