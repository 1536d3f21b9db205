#include "common/logging.h"

#include "common/core/log_format.h"
#include "common/core/narrow_text.h"
#include "common/core/phase_timer.h"
#include "common/core/product_version.h"
#include "common/core/scope_exit.h"
#include "common/outside/corekit.h"
#include "common/sec_attrib.h"
#include "common/win/module_path.h"
#include "common/win/unique_handle.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace engb;

namespace {

constexpr char kHeaderFormat[] = "ClientVersion = %d.%d.%d, DeviceID = %d\r\n";
constexpr char kLineEnd[] = "\r\n";
// Date and time, the user and program columns (converted beforehand), the tag.
constexpr char kPrefixFormat[] = "%s %s %s - %s";
// How much of a message that cannot be converted in full is kept.
constexpr size_t kPartialMessageChars = 64 * 1024;

// Process-wide state. Only touched while the log mutex is held, except by
// SetLogFilePath during start-up.
struct LogState {
  std::wstring path;
  std::wstring mutexName = kLogMutexName;
  int debugSize = -1;  // -1: not read yet
  std::string userColumn;
  std::string programColumn;
};

// The process keeps its handles to log mutexes, opened on first use of each
// name and never closed: another thread may be waiting on one when the log
// is redirected. A guard of its own, because a handle is needed before the
// named mutex is held.
struct MutexHandles {
  std::mutex guard;
  std::vector<std::pair<std::wstring, unique_handle>> byName;
};

std::atomic<void (*)()> g_allocationHook{nullptr};

LogState& State() {
  static LogState state;
  return state;
}

HANDLE LogMutex(const std::wstring& name) {
  static MutexHandles handles;
  std::lock_guard<std::mutex> lock(handles.guard);
  for (const auto& [known, handle] : handles.byName)
    if (known == name) return handle.get();
  unique_handle handle(::CreateMutexExW(CSecAttrib::Shared(CSecAttrib::Kind::Mutex).get(), name.c_str(), 0,
                                        CSecAttrib::UserRights(CSecAttrib::Kind::Mutex)));
  if (!handle) return nullptr;
  handles.byName.emplace_back(name, std::move(handle));
  return handles.byName.back().second.get();
}

// printf with the Microsoft C runtime's conventions into a string.
std::string FormatV(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = ::_vscprintf(format, measure);
  va_end(measure);
  if (length < 0) {
    // A wide value that the runtime cannot convert ends its output there;
    // the message keeps what came before it.
    std::string partial(kPartialMessageChars + 1, '\0');
    ::_vsnprintf(partial.data(), kPartialMessageChars, format, args);
    partial.resize(std::strlen(partial.c_str()));
    return partial;
  }
  if (length == 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  ::_vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  return text;
}

bool ReadDebugSwitch() {
  CRegistryTolvane key;
  key.m_hKey = nullptr;
  DWORD value = 0;
  return key.Open(HKEY_LOCAL_MACHINE, kRuntimeKey, KEY_READ | KEY_WOW64_32KEY) == ERROR_SUCCESS &&
         key.QueryDWORDValue(kValueDebugLogSize, value) == ERROR_SUCCESS && value != 0;
}

std::string LinePrefix(LogState& state) {
  if (state.userColumn.empty() || state.programColumn.empty()) {
    wchar_t user[260] = L"";
    DWORD chars = 260;
    if (!::GetUserNameW(user, &chars)) user[0] = L'\0';
    state.userColumn = NarrowText(logfmt::FixedColumn(user));
    state.programColumn = NarrowText(logfmt::ProgramColumn(GetModulePath()));
  }
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  const std::string dateTime =
      logfmt::DateTimeField(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  return Format(kPrefixFormat, dateTime.c_str(), state.userColumn.c_str(), state.programColumn.c_str(),
                kLogProgramTag);
}

// Opens the log for appending, restarting it when it has grown too large.
// *needsHeader tells whether the file is new or empty.
unique_file OpenLogFile(LogState& state, bool* needsHeader) {
  if (state.debugSize < 0) state.debugSize = ReadDebugSwitch() ? 1 : 0;
  if (state.path.empty()) state.path = CFilePaths::GetLocationLogFile();

  const auto open = [&state](bool* existed) {
    unique_file file(::CreateFileW(state.path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    *existed = file && ::GetLastError() == ERROR_ALREADY_EXISTS;
    return file;
  };
  bool existed = false;
  unique_file file = open(&existed);
  if (!file) return file;
  LARGE_INTEGER size{};
  if (existed && !::GetFileSizeEx(file.get(), &size)) return {};
  const logfmt::FileAction action =
      logfmt::DecideFileAction(existed, static_cast<std::uint32_t>(size.LowPart), state.debugSize != 0);
  if (action == logfmt::FileAction::RestartWithHeader) {
    file.reset();
    ::DeleteFileW(state.path.c_str());
    file = open(&existed);
  }
  *needsHeader = action != logfmt::FileAction::Append;
  return file;
}

// Appends one line while holding the log mutex: the header first when the
// file is new, both with CR LF, in one write. A failure to allocate drops
// the line like any other failure.
bool WriteLine(const char* format, va_list args) try {
  std::string message = FormatV(format, args);
  logfmt::FlattenLineBreaks(message);

  LogState& state = State();
  const HANDLE mutex = LogMutex(state.mutexName);
  if (mutex == nullptr) return false;
  const DWORD wait = ::WaitForSingleObject(mutex, kLogMutexWaitMs);
  if (wait != WAIT_OBJECT_0) {
    // Timed out, failed, or took over an abandoned mutex: the line is dropped.
    if (wait == WAIT_ABANDONED) ::ReleaseMutex(mutex);
    return false;
  }
  // Released however this scope is left, an exception included: an owned
  // mutex would hold up every writer of both programs.
  const auto release = scope_exit([mutex] { ::ReleaseMutex(mutex); });

  bool needsHeader = false;
  const unique_file file = OpenLogFile(state, &needsHeader);
  if (!file) return false;
  if (auto hook = g_allocationHook.load(std::memory_order_relaxed)) hook();
  const std::string prefix = LinePrefix(state);
  std::string bytes;
  if (needsHeader) {
    int deviceId = -1;
    CDeviceInfo::GetDeviceID(&deviceId);
    bytes = prefix + Format(kHeaderFormat, ENGB_VERSION_MAJOR, ENGB_VERSION_MINOR, ENGB_VERSION_BUILD, deviceId);
  }
  bytes += prefix;
  bytes += message;
  bytes += kLineEnd;
  DWORD written = 0;
  return ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
} catch (...) {
  return false;  // the mutex and the file are released by now
}

}  // namespace

bool LogMessage(const char* format, ...) {
  const engb::phases::PhaseScope timed(engb::phases::kLog);
  va_list args;
  va_start(args, format);
  const bool written = WriteLine(format, args);
  va_end(args);
  return written;
}

void engb::SetLogAllocationHook(void (*hook)()) { g_allocationHook.store(hook); }

void SetLogFilePath(const wchar_t* path) {
  if (path == nullptr) return;
  LogState& state = State();
  state.path = path;
  state.mutexName = logfmt::MutexNameForPath(path);
}
