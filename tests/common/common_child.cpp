// Second process for the common runtime's cross-process tests.
//
//   common_child log COUNT TAG            LogMessage COUNT lines "TAG line N"
//   common_child hold MUTEX READY RELEASE take MUTEX, signal READY, wait for RELEASE
//   common_child brand [READY HOLD]       map the brand block, print it, signal READY,
//                                         wait for HOLD
//   common_child locations                print the install locations
//   common_child append COUNT FILE TAG GO wait for the event GO, then append
//                                         COUNT records (append_records.h)
#include "common/brand_info.h"
#include "common/install_locations.h"
#include "common/logging.h"
#include "common/sec_attrib.h"
#include "common/win/append_file.h"
#include "common/win/unique_handle.h"
#include "tests/common/append_records.h"
#include "tests/support/win_test_support.h"

#include <cwchar>
#include <string>

// A const at namespace scope is private to its source file unless declared extern, and this one
// has to be visible to the linker.
extern const char kLogProgramTag[] = "CHILD > ";

using namespace engb;

namespace {

// Writes straight to the handle, past the C runtime, so a newline stays a single character and the
// tests can compare the output exactly.
void Print(const std::wstring& text) {
  const std::string utf8 = test::Utf8(text);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

// Goes on after a failed line, so that the printed count covers all of them.
int Log(int count, const std::wstring& tag) {
  int failures = 0;
  const std::string narrowTag = test::Utf8(tag);
  for (int i = 0; i < count; ++i) {
    if (!LogMessage("%s line %d", narrowTag.c_str(), i)) ++failures;
  }
  Print(L"failures=" + std::to_wstring(failures) + L"\n");
  return failures == 0 ? 0 : 1;
}

// The caller creates both events beforehand, as they are only opened here. Returns 2 if an object
// cannot be had and 3 if the mutex is not obtained within ten seconds.
int Hold(const std::wstring& mutexName, const std::wstring& ready, const std::wstring& release) {
  // Made without taking ownership, since the mutex may already exist and belong to another
  // process. The wait below takes it in either case.
  unique_handle mutex(::CreateMutexExW(CSecAttrib::Shared(CSecAttrib::Kind::Mutex).get(), mutexName.c_str(), 0,
                                       CSecAttrib::UserRights(CSecAttrib::Kind::Mutex)));
  unique_handle readyEvent(::OpenEventW(EVENT_MODIFY_STATE, FALSE, ready.c_str()));
  unique_handle releaseEvent(::OpenEventW(SYNCHRONIZE, FALSE, release.c_str()));
  if (!mutex || !readyEvent || !releaseEvent) return 2;
  if (::WaitForSingleObject(mutex.get(), 10000) != WAIT_OBJECT_0) return 3;
  ::SetEvent(readyEvent.get());
  ::WaitForSingleObject(releaseEvent.get(), 60000);
  ::ReleaseMutex(mutex.get());
  return 0;
}

// Prints before it signals READY, so a caller that sees the signal knows that the values have been
// read. While it waits for HOLD the block stays mapped for other processes to find.
int Brand(const wchar_t* ready, const wchar_t* hold) {
  const bool mapped = InitBrandInfo();
  Print(L"mapped=" + std::to_wstring(mapped) + L"\nid=" + std::to_wstring(brandId()) + L"\nname=" +
        GetBrandName() + L"\n");
  if (ready != nullptr && hold != nullptr) {
    unique_handle readyEvent(::OpenEventW(EVENT_MODIFY_STATE, FALSE, ready));
    unique_handle holdEvent(::OpenEventW(SYNCHRONIZE, FALSE, hold));
    if (!readyEvent || !holdEvent) return 2;
    ::SetEvent(readyEvent.get());
    ::WaitForSingleObject(holdEvent.get(), 60000);
  }
  return 0;
}

// Prints one name=value pair on each line for the caller to split at the first equals sign. The
// find line adds a bar and 1 or 0 to the path, which is printed even when the file is missing.
int Locations(const wchar_t* relative) {
  wchar_t subfolder[kPathChars];
  GetProgramFilesSubfolder(subfolder);
  wchar_t found[kPathChars];
  const bool exists = FindInInstallDirectory(found, relative);
  Print(std::wstring(L"key=") + GetProductRegistryKey() + L"\nsubfolder=" + subfolder + L"\ninstall=" +
        GetInstallDirectory() + L"\nfind=" + found + L"|" + std::to_wstring(exists) +
        L"\npolicy=" + std::to_wstring(IsPolicyLibraryPresent()) + L"\n");
  return 0;
}

int Append(int count, const std::wstring& path, const std::wstring& tag, const std::wstring& go) {
  unique_handle goEvent(::OpenEventW(SYNCHRONIZE, FALSE, go.c_str()));
  // Waiting here lets the children and the caller's threads start writing together. The result 2
  // tells a missed start from a failed append, which gives 1.
  if (!goEvent || ::WaitForSingleObject(goEvent.get(), 30000) != WAIT_OBJECT_0) return 2;
  const std::string narrowTag = test::Utf8(tag);
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    if (!AppendToFile(path, test::AppendRecord(narrowTag, i))) ++failures;
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

// The argument counts include the program itself, so append with its four arguments needs 6. A
// known command with the wrong count ends at the bottom like an unknown one.
int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"log" && argc == 4) return Log(std::wcstol(argv[2], nullptr, 10), argv[3]);
  if (command == L"hold" && argc == 5) return Hold(argv[2], argv[3], argv[4]);
  if (command == L"brand") return Brand(argc > 3 ? argv[2] : nullptr, argc > 3 ? argv[3] : nullptr);
  if (command == L"append" && argc == 6) return Append(std::wcstol(argv[2], nullptr, 10), argv[3], argv[4], argv[5]);
  if (command == L"locations") return Locations(argc > 2 ? argv[2] : L"Corekit.dll");
  Print(L"unknown command\n");
  // Outside the 0 to 3 that the commands return.
  return 64;
}
