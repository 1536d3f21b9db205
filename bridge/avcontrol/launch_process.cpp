/*
 * Starts a program without a visible window, choosing the way by the account the service runs
 * under. As SYSTEM it borrows the token and environment of a logged-on user, so that the program
 * runs in that user's session; under another account it starts an ordinary child. Both ways share
 * one command line and one startup record, and neither waits for the program to end.
 */
#include "bridge/avcontrol/launch_process.h"

#include "bridge/avcontrol/core/launch_command_line.h"
#include "common/logging.h"
#include "common/win/unique_handle.h"

#include <userenv.h>
#include <wtsapi32.h>

#include <cwchar>
#include <string>

using engb::unique_handle;

namespace {

constexpr DWORD kActiveConsole = static_cast<DWORD>(-1);
// A writable array, because STARTUPINFOW takes the desktop name as a non-const pointer.
wchar_t kDesktop[] = L"Winsta0\\Default";

// A primary token of the user logged on to the session.
unique_handle SessionUserToken(DWORD sessionId) {
  unique_handle queried;
  if (!::WTSQueryUserToken(sessionId, queried.put())) return unique_handle();
  unique_handle primary;
  // Access 0 asks for the same rights as the queried token has.
  if (!::DuplicateTokenEx(queried.get(), 0, nullptr, SecurityImpersonation, TokenPrimary, primary.put())) {
    return unique_handle();
  }
  return primary;
}

// The first session in enumeration order whose state is active, or -1.
DWORD FirstActiveSession() {
  WTS_SESSION_INFOW* sessions = nullptr;
  DWORD count = 0;
  // The same value serves as "none found" here and as "console session" in LaunchAsSessionUser.
  if (!::WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count)) return kActiveConsole;
  DWORD found = kActiveConsole;
  for (DWORD i = 0; i < count; ++i) {
    if (sessions[i].State == WTSActive) {
      found = sessions[i].SessionId;
      break;
    }
  }
  ::WTSFreeMemory(sessions);
  return found;
}

struct EnvironmentBlock {
  void* block = nullptr;
  // Frees the block on every return, also when the process could not be started.
  ~EnvironmentBlock() {
    if (block != nullptr) ::DestroyEnvironmentBlock(block);
  }
};

bool RunsAsSystem() {
  // chars is the buffer size in characters on input, with room for the terminating zero.
  wchar_t user[260] = L"";
  DWORD chars = 260;
  return ::GetUserNameW(user, &chars) && std::wcscmp(user, L"SYSTEM") == 0;
}

BOOL LaunchAsSessionUser(std::wstring& commandLine, STARTUPINFOW& startup, DWORD sessionId) {
  const DWORD session = sessionId == kActiveConsole ? ::WTSGetActiveConsoleSessionId() : sessionId;
  unique_handle token = SessionUserToken(session);
  // When nobody is logged on to the wanted session, the first active one is tried, for example a
  // remote desktop session.
  if (!token) token = SessionUserToken(FirstActiveSession());
  if (!token) {
    LogMessage("LaunchProcess: GetSessionUserToken failed!");
    return FALSE;
  }
  EnvironmentBlock environment;
  if (!::CreateEnvironmentBlock(&environment.block, token.get(), FALSE)) {
    LogMessage("LaunchProcess: CreateEnvironmentBlock failed!");
    return FALSE;
  }
  PROCESS_INFORMATION process{};
  // CreateProcessAsUserW may write into the command line, hence data() of a non-const string. The
  // Unicode flag is required because CreateEnvironmentBlock delivers wide characters.
  const BOOL started = ::CreateProcessAsUserW(
      token.get(), nullptr, commandLine.data(), nullptr, nullptr, FALSE,
      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS, environment.block, nullptr, &startup, &process);
  if (!started) {
    LogMessage("LaunchProcess: CreateProcessAsUser failed with %d!", static_cast<int>(::GetLastError()));
    return FALSE;
  }
  // Closing both handles does not end the program; without it each start would leak two handles.
  unique_handle thread(process.hThread), child(process.hProcess);
  return TRUE;
}

}  // namespace

BOOL LaunchProcess(const wchar_t* programPath, DWORD sessionId) {
  std::wstring commandLine = engb::avcontrol::LaunchCommandLine(programPath ? programPath : L"");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.lpDesktop = kDesktop;
  // Without this flag Windows ignores wShowWindow.
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;

  // WTSQueryUserToken needs a privilege that the SYSTEM account holds, so other accounts take the
  // plain way below.
  if (RunsAsSystem()) return LaunchAsSessionUser(commandLine, startup, sessionId);

  LogMessage("LaunchProcess: IsBuiltInAccount failed!");
  PROCESS_INFORMATION process{};
  // sessionId plays no part here: the child runs in the service's own session with its token and
  // environment.
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &startup, &process)) {
    LogMessage("LaunchProcess: CreateProcess failed!");
    return FALSE;
  }
  unique_handle thread(process.hThread), child(process.hProcess);
  return TRUE;
}
