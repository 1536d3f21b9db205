/*
 * Holds the Windows helpers the tests share: child processes, temporary folders, files, text
 * conversion and registry values that are put back. Child processes go through CreateTestProcess,
 * which ties them to a job that dies with the test program, and a Child collects their output
 * through a pipe. Objects such as Child, TempDir and ScopedRegistryValue undo their effect in the
 * destructor, so their order of declaration decides the order of cleanup. Linking this code also
 * installs the hang watchdog before main runs.
 */
#include "tests/support/win_test_support.h"

#include "common/win/module_path.h"
#include "common/win/registry.h"
#include "tests/support/hang_watchdog.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace engb::test {

namespace {

// Every test program that uses these helpers gets the watchdog.
const bool g_watchdogInstalled = (InstallHangWatchdog(), true);

}  // namespace

// Callers append file names directly, so the result has to end with a backslash.
std::wstring BinDir() { return FolderOf(GetModulePath()); }

// Converts in two passes, the first only to learn the length. Empty text returns early because the
// API treats a length of 0 as an error.
std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string text(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr,
                        nullptr);
  return text;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
  return text;
}

namespace {

// Closed only by the end of this process, which then ends every process in
// it.
HANDLE TestJob() {
  // Created once, on first use. If the limit cannot be set, the job is dropped and the result is
  // null, since a job without it would not end its processes.
  static const HANDLE job = [] {
    HANDLE created = ::CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (created != nullptr &&
        !::SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      ::CloseHandle(created);
      created = nullptr;
    }
    return created;
  }();
  return job;
}

}  // namespace

// Starts a process like CreateProcessW and adds it to the test job. A failure to join the job is
// only reported on stderr; the process still runs and the result is true. The caller owns both
// handles in info.
bool CreateTestProcess(const wchar_t* application, std::wstring& commandLine, bool inheritHandles, DWORD flags,
                       const wchar_t* workingDir, STARTUPINFOW& startup, PROCESS_INFORMATION& info) {
  // The process starts suspended so that it is in the job before it runs; anything it started
  // earlier would escape the job.
  if (!::CreateProcessW(application, commandLine.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE,
                        flags | CREATE_SUSPENDED, nullptr, workingDir, &startup, &info)) {
    return false;
  }
  const HANDLE job = TestJob();
  BOOL inherited = FALSE;  // started from a process that is in a job itself, it stays in that one
  // The second check runs only when joining failed, and keeps quiet about a process that already
  // belongs to some job.
  if ((job == nullptr || !::AssignProcessToJobObject(job, info.hProcess)) &&
      !(::IsProcessInJob(info.hProcess, nullptr, &inherited) && inherited)) {
    std::fprintf(stderr, "test process %lu runs outside the test job (error %lu)\n",
                 static_cast<unsigned long>(info.dwProcessId), static_cast<unsigned long>(::GetLastError()));
  }
  // A caller that asked for a suspended process gets it that way and resumes it itself.
  if ((flags & CREATE_SUSPENDED) == 0) ::ResumeThread(info.hThread);
  return true;
}

// Starts the program with stdout and stderr going into one pipe. When the pipe or the process
// cannot be created, process_ stays empty, Running() is false and Wait() returns no value. The
// write end is closed here when the constructor returns, so this process keeps only the read end.
Child::Child(const std::wstring& exe, const std::wstring& arguments, const std::wstring& workingDir) {
  // The pipe is created inheritable because the child needs its write end; the read end is then
  // taken out of inheritance so that the child does not hold it too.
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  unique_handle writeEnd;
  if (!::CreatePipe(stdoutRead_.put(), writeEnd.put(), &inherit, 0)) return;
  ::SetHandleInformation(stdoutRead_.get(), HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd.get();
  startup.hStdError = writeEnd.get();
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  // A name without a backslash is looked up next to the test program; anything else is used as
  // given.
  const std::wstring path = exe.find(L'\\') == std::wstring::npos ? BinDir() + exe : exe;
  std::wstring commandLine = L"\"" + path + L"\" " + arguments;
  PROCESS_INFORMATION info{};
  if (CreateTestProcess(path.c_str(), commandLine, true, 0, workingDir.empty() ? nullptr : workingDir.c_str(),
                        startup, info)) {
    process_.reset(info.hProcess);
    ::CloseHandle(info.hThread);
  }
}

Child::~Child() {
  // Nothing needs ending if the process never started or has already exited.
  if (!Running()) return;
  ::TerminateProcess(process_.get(), 1);
  // Termination runs on its own; the next test may want what this one holds.
  ::WaitForSingleObject(process_.get(), 5000);
}

bool Child::Running() const {
  // A wait of 0 ms only asks for the state: a timeout means that the process has not ended.
  return process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

// Reads what the pipe holds without waiting for its end: a process the child
// started may have inherited the write end and keep it open long after.
void Child::Drain() {
  char buffer[4096];
  DWORD available = 0;
  DWORD got = 0;
  // Peeking first keeps ReadFile from blocking on an empty pipe that some other process still
  // holds open.
  while (::PeekNamedPipe(stdoutRead_.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
         ::ReadFile(stdoutRead_.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    output_.append(buffer, got);
  }
}

// Collects output until the process exits and returns its exit code, or no value on a timeout. A
// timeout does not end the process; the destructor does that if it is still running.
std::optional<DWORD> Child::Wait(DWORD timeoutMs) {
  if (!process_) return std::nullopt;
  // Read while waiting so that a chatty child never blocks on a full pipe.
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    DWORD available = 0;
    if (::PeekNamedPipe(stdoutRead_.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      char buffer[4096];
      DWORD got = 0;
      if (::ReadFile(stdoutRead_.get(), buffer, sizeof buffer, &got, nullptr)) output_.append(buffer, got);
      // Goes back to the pipe at once, so the process is waited for only when there is nothing to
      // read.
      continue;
    }
    // The 20 ms wait also sets the pace of the loop, so new output is picked up soon after it
    // arrives.
    if (::WaitForSingleObject(process_.get(), 20) == WAIT_OBJECT_0) break;
    if (::GetTickCount64() > deadline) return std::nullopt;
  }
  Drain();  // the child is gone: all it wrote is in the pipe
  DWORD code = 0;
  ::GetExitCodeProcess(process_.get(), &code);
  return code;
}

// On a timeout the exit code keeps the default of ChildResult, the output holds what was read so
// far, and leaving the function terminates the child.
ChildResult RunChild(const std::wstring& exe, const std::wstring& arguments, DWORD timeoutMs) {
  Child child(exe, arguments);
  ChildResult result;
  if (auto code = child.Wait(timeoutMs)) result.exitCode = *code;
  result.output = child.output();
  return result;
}

TempDir::TempDir() {
  // Shared by all the objects in the process and atomic, so folders created on several threads get
  // different numbers.
  static std::atomic<unsigned> counter{0};
  wchar_t temp[MAX_PATH] = L"";
  ::GetTempPathW(MAX_PATH, temp);
  // Process ids come round again; a folder left by a killed run is skipped.
  for (;;) {
    wchar_t name[64];
    std::swprintf(name, 64, L"engb-test-%lu-%u\\", ::GetCurrentProcessId(), counter++);
    path_ = std::wstring(temp) + name;
    // Only an existing folder leads to another try with the next number. Other errors leave the
    // loop too, since a missing or read-only temporary folder would otherwise keep it running
    // forever.
    if (::CreateDirectoryW(path_.c_str(), nullptr) || ::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
}

TempDir::~TempDir() { RemoveTree(path_); }

// Deletes a folder with its content and reports whether the path is gone afterwards, so a path
// that never existed also counts as success.
bool RemoveTree(const std::wstring& path) {
  // SHFileOperation wants a double-terminated list without the trailing slash.
  std::wstring from = path;
  while (!from.empty() && from.back() == L'\\') from.pop_back();
  // Refuses a path that is empty or made only of backslashes.
  if (from.empty()) return false;
  // c_str() adds the second terminator that ends the list.
  from.push_back(L'\0');
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NO_UI;
  ::SHFileOperationW(&op);
  return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// A file that cannot be opened gives the same empty text as an empty file. The full sharing mode
// allows reading a log while another process still has it open for writing.
std::string ReadFile(const std::wstring& path) {
  unique_file file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
  std::string content;
  if (!file) return content;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
  return content;
}

// Replaces an existing file. The file is not shared while it is written, and a partial write
// counts as a failure.
bool WriteFile(const std::wstring& path, const std::string& content) {
  unique_file file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return ::WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
         written == content.size();
}

std::optional<std::uint64_t> FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  // Joins the two halves: a high part of 1 and a low part of 5 give 4294967296 + 5 = 4294967301.
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Splits at line feeds and drops one carriage return before each. "a\r\n\nb" gives "a", "" and
// "b"; a line feed at the very end adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Splits by the rules Windows programs use for their own command lines. Given an empty text,
// CommandLineToArgvW returns the path of the running program instead of an empty list.
std::vector<std::wstring> CommandLineArguments(const std::string& commandLine) {
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(Wide(commandLine).c_str(), &count);
  if (argv == nullptr) return {};
  std::vector<std::wstring> arguments(argv, argv + count);
  ::LocalFree(argv);
  return arguments;
}

// Returns what follows the first " - " plus tag in each line that has it. With the tag "[x] ", the
// line "10:00 - [x] ready" gives "ready".
std::vector<std::string> TaggedMessages(const std::vector<std::string>& lines, const std::string& tag) {
  const std::string marker = " - " + tag;
  std::vector<std::string> messages;
  for (const std::string& line : lines) {
    const size_t at = line.find(marker);
    if (at != std::string::npos) messages.push_back(line.substr(at + marker.size()));
  }
  return messages;
}

// Remembers the value's type and raw bytes without changing it. had_ becomes true only when the
// data was read; a missing key or value ends the constructor early, and the destructor then
// removes the value instead of restoring it.
ScopedRegistryValue::ScopedRegistryValue(HKEY root, REGSAM view, const std::wstring& keyPath,
                                         const std::wstring& name)
    : root_(root), view_(view), key_(keyPath), name_(name) {
  unique_hkey key;
  if (OpenKey(root_, key_.c_str(), KEY_QUERY_VALUE | view_, &key) != ERROR_SUCCESS) return;
  DWORD size = 0;
  // This first query passes no buffer and only learns the size, so that data_ can be made large
  // enough for the second.
  if (::RegQueryValueExW(key.get(), name_.c_str(), nullptr, &type_, nullptr, &size) != ERROR_SUCCESS) return;
  data_.resize(size);
  had_ = ::RegQueryValueExW(key.get(), name_.c_str(), nullptr, &type_, data_.data(), &size) == ERROR_SUCCESS;
}

// Creates the key if needed and reports problems as test failures instead of returning them, since
// the destructor uses it too.
void ScopedRegistryValue::Set(DWORD type, const void* data, DWORD bytes) {
  unique_hkey key;
  if (::RegCreateKeyExW(root_, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view_, nullptr, key.put(), nullptr) !=
      ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot create " << Utf8(key_);
    return;
  }
  if (::RegSetValueExW(key.get(), name_.c_str(), 0, type, static_cast<const BYTE*>(data), bytes) !=
      ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot set " << Utf8(name_);
  }
}

void ScopedRegistryValue::SetText(const std::wstring& text) {
  Set(REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void ScopedRegistryValue::SetDword(DWORD value) { Set(REG_DWORD, &value, sizeof(value)); }

void ScopedRegistryValue::SetBinary(const std::vector<BYTE>& bytes) {
  Set(REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

void ScopedRegistryValue::Remove() {
  unique_hkey key;
  if (OpenKey(root_, key_.c_str(), KEY_SET_VALUE | view_, &key) == ERROR_SUCCESS) {
    ::RegDeleteValueW(key.get(), name_.c_str());
  }
}

ScopedRegistryValue::~ScopedRegistryValue() {
  if (had_) {
    // The original type goes back along with the bytes, even if the test stored another type under
    // the name.
    Set(type_, data_.data(), static_cast<DWORD>(data_.size()));
  } else {
    Remove();
  }
}

// The base class saves the old value before SetText overwrites it; the other constructor follows
// the same order.
ScopedHklmValue::ScopedHklmValue(const std::wstring& keyPath, const std::wstring& name, const std::wstring& text)
    : ScopedRegistryValue(HKEY_LOCAL_MACHINE, kView32, keyPath, name) {
  SetText(text);
}

ScopedHklmValue::ScopedHklmValue(const std::wstring& keyPath, const std::wstring& name, DWORD value)
    : ScopedRegistryValue(HKEY_LOCAL_MACHINE, kView32, keyPath, name) {
  SetDword(value);
}

// Deletes a key with everything below it in the 32-bit registry view. A key that does not exist
// counts as success.
bool DeleteHklmKey32(const std::wstring& keyPath) {
  unique_hkey key;
  LONG result = OpenKey(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_ALL_ACCESS | kView32, &key);
  if (result == ERROR_FILE_NOT_FOUND) return true;
  if (result != ERROR_SUCCESS) return false;
  ::RegDeleteTreeW(key.get(), nullptr);
  // RegDeleteTreeW with no subkey name empties the key but leaves the key itself, so the handle is
  // closed and the key deleted by its path.
  key.reset();
  result = ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), kView32, 0);
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

// Succeeds when the value is gone afterwards, including when it or its key was never there.
bool DeleteHklmValue32(const std::wstring& keyPath, const std::wstring& name) {
  unique_hkey key;
  LONG result = OpenKey(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_SET_VALUE | kView32, &key);
  if (result == ERROR_FILE_NOT_FOUND) return true;
  if (result != ERROR_SUCCESS) return false;
  result = ::RegDeleteValueW(key.get(), name.c_str());
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

bool RunningUnderWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  // Wine exports this function from its ntdll and Windows does not.
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

unique_handle MakeEvent(const std::wstring& name) {
  // A manual-reset event that starts unsignalled: once set, it stays set for each waiter until it
  // is reset.
  return unique_handle(::CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
}

}  // namespace engb::test
