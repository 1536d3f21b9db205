/*
 * Evaluates a script for one URL and returns the answer as text. DetectProxyWin loads the engine
 * and hands it to RunJsProxy, which initialises it with the script file, asks for the answer and
 * de-initialises it. Only a failure to load the engine or find its exports switches to WinHTTP,
 * which gets the script's URL instead of the file; an error from a loaded engine goes straight to
 * the caller.
 */
#include "tray/proxy/detect_proxy_win.h"

#include "common/core/scope_exit.h"
#include "common/logging.h"
#include "common/win/proc_address.h"
#include "common/win/winsock_session.h"
#include "tray/proxy/core/detection_log_texts.h"
#include "tray/proxy/core/url_text.h"
#include "tray/proxy/detection_names.h"
#include "tray/proxy/pac_helpers.h"
#include "tray/proxy/system_library.h"
#include "tray/proxy/winhttp_auto_proxy.h"

#include <cstring>
#include <exception>

namespace engb::detect {

namespace {

using InitializeAutoProxyFn = BOOL(WINAPI*)(DWORD version, LPSTR scriptFile, LPSTR mime,
                                            AutoProxyHelperFunctions* helpers, void* scriptBuffer);
using DeInitializeAutoProxyFn = BOOL(WINAPI*)(LPSTR mime, DWORD reserved);
using GetProxyInfoFn = BOOL(WINAPI*)(LPCSTR url, DWORD urlLength, LPSTR host, DWORD hostLength, LPSTR* proxy,
                                     LPDWORD proxyLength);

constexpr DWORD kMissingExport = 1;
constexpr DWORD kScriptRefused = 120;
constexpr DWORD kHostNotCopied = 160;
constexpr int kAnsiPathBytes = 260;
constexpr DWORD kAnswerBytes = 1024;

// The function pointers are valid only while library holds the module, so they are kept together.
struct JsProxy {
  unique_hmodule library;
  InitializeAutoProxyFn initialize = nullptr;
  DeInitializeAutoProxyFn deinitialize = nullptr;
  GetProxyInfoFn getProxyInfo = nullptr;
};

// jsproxy with its three exports; 0, or why it cannot be used.
DWORD LoadJsProxy(JsProxy& engine) {
  engine.library = LoadSystemLibrary(kJsProxyLibrary);
  if (!engine.library) {
    const DWORD error = ::GetLastError();
    // The caller takes 0 as "loaded", so an unset error must be replaced.
    return error != 0 ? error : ERROR_MOD_NOT_FOUND;
  }
  engine.initialize = GetProc<InitializeAutoProxyFn>(engine.library.get(), kInitializeAutoProxy);
  engine.deinitialize = GetProc<DeInitializeAutoProxyFn>(engine.library.get(), kDeInitializeAutoProxy);
  engine.getProxyInfo = GetProc<GetProxyInfoFn>(engine.library.get(), kGetProxyInfo);
  if (engine.initialize == nullptr || engine.deinitialize == nullptr || engine.getProxyInfo == nullptr) {
    return kMissingExport;
  }
  return 0;
}

// A failed call whose error was not set still reports a failure.
DWORD LastErrorOfFailure() {
  const DWORD error = ::GetLastError();
  return error != 0 ? error : ERROR_CAN_NOT_COMPLETE;
}

DWORD RunJsProxy(const JsProxy& engine, const std::wstring& scriptFile, const std::string& testUrl,
                 std::string& proxyText) {
  char file[kAnsiPathBytes];
  // The length -1 converts the terminator as well, so file is a complete C string. A path needing
  // more than 260 bytes fails the call instead of being cut short.
  if (::WideCharToMultiByte(CP_ACP, 0, scriptFile.c_str(), -1, file, sizeof file, nullptr, nullptr) == 0) {
    return LastErrorOfFailure();
  }
  // A refused script returns before the guard below exists, so de-initialisation runs only after a
  // successful initialisation.
  if (!engine.initialize(0, file, nullptr, PacHelperFunctions(), nullptr)) return kScriptRefused;
  // Every initialisation is paired with a de-initialisation, also when the
  // evaluation fails, so that the engine holds no script between requests.
  const auto deinitialize = scope_exit([&engine] { engine.deinitialize(nullptr, 0); });

  std::string host;
  try {
    host = HostOfUrl(testUrl);
  } catch (const std::exception&) {
    return kHostNotCopied;
  }
  char buffer[kAnswerBytes] = {};
  // The engine may fill buffer or point answer at memory of its own; comparing the two after the
  // call tells which happened and whether there is anything to free.
  LPSTR answer = buffer;
  DWORD answerLength = sizeof buffer;
  ::SetLastError(0);
  if (!engine.getProxyInfo(testUrl.c_str(), static_cast<DWORD>(testUrl.size()), host.data(),
                           static_cast<DWORD>(host.size()), &answer, &answerLength)) {
    return LastErrorOfFailure();
  }
  if (answer == buffer) {
    // The bound keeps the scan inside buffer even if all 1024 bytes are used without a terminator.
    proxyText.assign(buffer, ::strnlen(buffer, sizeof buffer));
  } else if (answer != nullptr) {
    // The engine allocated the answer itself; it is ours to free.
    const auto release = scope_exit([answer] { ::GlobalFree(answer); });
    // A nonzero length limits the scan; with 0 the end is found by the terminator. The guard frees
    // the block even if this copy throws.
    proxyText.assign(answer, answerLength != 0 ? ::strnlen(answer, answerLength) : std::strlen(answer));
  } else {
    proxyText.clear();
  }
  return 0;
}

}  // namespace

// The function-level try turns a standard exception, such as a failed allocation, into an error
// code.
DWORD DetectProxyWin(const std::wstring& scriptFile, const std::string& scriptUrl, const std::string& testUrl,
                     std::string& proxyText) try {
  // Declared before engine and therefore destroyed after it, so the session outlasts the loaded
  // library.
  WinsockSession winsock;  // the helper functions resolve names
  JsProxy engine;
  const DWORD unavailable = LoadJsProxy(engine);
  if (unavailable == 0) return RunJsProxy(engine, scriptFile, testUrl, proxyText);

  // The library can be loaded here when only an export was missing; it is released before WinHTTP
  // takes over.
  engine.library.reset();
  LogMessage(log::kEngineUnavailable, static_cast<int>(unavailable));
  return EvaluateWithWinHttp(scriptUrl, testUrl, proxyText);
} catch (const std::exception&) {
  return ERROR_NOT_ENOUGH_MEMORY;
}

}  // namespace engb::detect
