// The one diagnostic call of both programs: LogMessage appends one line to
// the product's shared log file.
//
// Every call opens the file, appends and closes it again, serialised across
// threads, processes and sessions by a named global mutex. A call that cannot
// take the mutex within 2 seconds, or cannot open the file, drops its line and
// returns false; logging never stops the caller. Line format:
//
//   MM/DD/YY HH:MM:SS <user 8> <program 8> - <program tag><message>
//
// The file restarts (with a header line) when it has grown past 5 MiB, or past
// 10 MiB when "EnableLogLevelDebug" is set under the runtime key.
#pragma once

#if defined(__MINGW32__)
#define ENGB_LOG_FORMAT(f, a) __attribute__((format(ms_printf, f, a)))
#else
#define ENGB_LOG_FORMAT(f, a)
#endif

// Each program defines its tag once ("EBG > " in the service, "Deskwatch > "
// in the tray application); it follows the prefix on every line.
extern const char kLogProgramTag[];

// printf-style, with the C runtime's conventions (%S is a wide string, %I64d a
// 64-bit integer). Carriage returns and line feeds in the formatted text are
// written as blanks. True when the line was written.
bool LogMessage(const char* format, ...) ENGB_LOG_FORMAT(1, 2);

// Redirects this process's log to path, guarded by the mutex
// "Global\<path with backslashes as underscores>". A null path changes
// nothing. Call it before any other thread logs.
void SetLogFilePath(const wchar_t* path);

namespace engb {

inline constexpr wchar_t kLogMutexName[] = L"Global\\Tolvane_Log";
inline constexpr wchar_t kRuntimeKey[] = L"SOFTWARE\\QUENVAR Software\\SB Runtime";
inline constexpr wchar_t kValueDebugLogSize[] = L"EnableLogLevelDebug";
inline constexpr unsigned kLogMutexWaitMs = 2000;

// Test seam: when set, LogMessage calls hook where it allocates the line,
// with the log mutex held. A test sets a hook that throws std::bad_alloc to
// stand for a failed allocation; nothing else sets it.
void SetLogAllocationHook(void (*hook)());

}  // namespace engb
