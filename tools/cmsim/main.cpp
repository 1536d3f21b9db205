// cmsim: plays the management agent towards the bridge service.
//
//   cmsim serve --journal FILE [--service-desktop] [--ready-event NAME]
//       runs the client manager's window "_XMPP_AUTH_SERVICE_" and journals
//       every alert it receives (WM_COPYDATA: type and text), one JSON line
//       each, until the window is closed (cmsim quit)
//   cmsim post MESSAGE [WPARAM [LPARAM]] [--service-desktop]
//       posts a message to the service window (1030 policy change, 1037 ...)
//   cmsim copydata TEXT [--wparam N] [--service-desktop]
//       sends TEXT (with its terminator) as WM_COPYDATA, wParam 1077 unless
//       given, to the service window; TEXT starting with @ names a file
//   cmsim serve ... --pipes [--network in-use|not-in-use|none]
//       also serves the client manager's and the web filter's pipes to the
//       tray (Pipelink), journaling every message and connection in the same
//       journal; --network is the first answer to ID_QUERY_NETWORK_IN_USE
//       (default in-use; none: no reply)
//   cmsim send ID [--wait] [--pipe clientmanager|webfilter] [--session N]
//             [--data HEX | --data-file FILE]... [--service-desktop]
//       has a running "cmsim serve --pipes" send message ID to the newest
//       connected tray: one message per --data or --data-file (one without
//       data when there is none), one-way or, with --wait, waiting for the
//       tray's answer (journaled as "sent"); exit code 1 when one was not
//       delivered or answered
//   cmsim network in-use|not-in-use|none [--service-desktop]
//       changes the answer of a running "cmsim serve --pipes"
//   cmsim quit [--service-desktop]
//       closes a running "cmsim serve"
//   cmsim key
//       prints the key of an internal request made now (Engbridge x NAME KEY)
//
// --service-desktop attaches to the desktop where Wine runs services, where
// the service's window is and where the service looks for the client
// manager's window. Exit code 0 on success.
#include "bridge/avcontrol/client_manager.h"
#include "bridge/avcontrol/core/internal_request.h"
#include "bridge/service_messages.h"
#include "common/core/scope_exit.h"
#include "common/install_locations.h"
#include "common/win/registry.h"
#include "common/win/text_convert.h"
#include "common/win/unique_handle.h"
#include "outside/support/journal.h"
#include "tools/cmsim/options.h"
#include "tools/cmsim/pipe_control.h"
#include "tools/cmsim/pipe_servers.h"
#include "tools/support/service_desktop.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kClassName[] = L"CmsimClientManager";

std::wstring g_journal;

using cmsim::Options;

LRESULT CALLBACK ClientManagerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      std::string text;
      if (data != nullptr && data->lpData != nullptr && data->cbData > 0) {
        text.assign(static_cast<const char*>(data->lpData), data->cbData);
        text.resize(std::strlen(text.c_str()));
      }
      const short type = data != nullptr ? static_cast<short>(data->dwData) : 0;
      standin::JournalEntry("alert").Add("type", type).Add("text", text.c_str()).AppendTo(g_journal);
      std::printf("alert %d: %s\n", type, text.c_str());
      std::fflush(stdout);
      return TRUE;
    }
    case WM_CLOSE:
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

int Serve(const Options& options) {
  if (options.journal.empty()) {
    std::fwprintf(stderr, L"serve needs --journal FILE\n");
    return 2;
  }
  g_journal = options.journal;
  std::optional<cmsim::NetworkAnswer> answer = cmsim::NetworkAnswer::InUse;
  if (!options.network.empty()) answer = cmsim::ParseNetworkAnswer(options.network);
  if (!answer) {
    std::fwprintf(stderr, L"--network wants in-use, not-in-use or none\n");
    return 2;
  }
  if (options.pipes) {
    if (!cmsim::StartPipeServers(options.journal, *answer)) return 1;
    if (!cmsim::StartPipeControl()) {
      cmsim::StopPipeServers();
      return 1;
    }
  }
  const auto pipesOff = engb::scope_exit([&] {
    if (!options.pipes) return;
    cmsim::StopPipeControl();
    cmsim::StopPipeServers();
  });
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = ClientManagerProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  if (!::RegisterClassExW(&windowClass)) return 1;
  engb::unique_hwnd window(::CreateWindowExW(0, kClassName, kClientManagerWindow, WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                             nullptr, windowClass.hInstance, nullptr));
  if (!window) return 1;
  if (!options.readyEvent.empty()) {
    engb::unique_handle ready(::OpenEventW(EVENT_MODIFY_STATE, FALSE, options.readyEvent.c_str()));
    if (ready) ::SetEvent(ready.get());
  }
  std::printf("client manager window ready\n");
  std::fflush(stdout);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  window.release();  // gone with WM_DESTROY or at exit
  return 0;
}

HWND FindOrComplain(const wchar_t* title) {
  HWND window = ::FindWindowW(nullptr, title);
  if (window == nullptr) std::fwprintf(stderr, L"window %ls not found\n", title);
  return window;
}

int Post(const Options& options) {
  if (options.positional.empty()) return 2;
  const UINT message = std::wcstoul(options.positional[0].c_str(), nullptr, 0);
  const WPARAM wParam = options.positional.size() > 1 ? std::wcstoull(options.positional[1].c_str(), nullptr, 0) : 0;
  const LPARAM lParam = options.positional.size() > 2 ? std::wcstoll(options.positional[2].c_str(), nullptr, 0) : 0;
  HWND window = FindOrComplain(engb::bridge::kServiceWindowName);
  return window != nullptr && ::PostMessageW(window, message, wParam, lParam) ? 0 : 1;
}

int CopyData(const Options& options) {
  if (options.positional.empty()) return 2;
  std::string text = engb::Utf8FromWide(options.positional[0]);
  if (!text.empty() && text[0] == '@') {
    engb::unique_file file(::CreateFileW(engb::WideFromUtf8(text.substr(1)).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return 2;
    text.clear();
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  }
  HWND window = FindOrComplain(engb::bridge::kServiceWindowName);
  if (window == nullptr) return 1;
  COPYDATASTRUCT data{};
  data.cbData = static_cast<DWORD>(text.size() + 1);
  data.lpData = text.data();
  DWORD_PTR result = 0;
  return ::SendMessageTimeoutW(window, WM_COPYDATA, options.copyDataWparam, reinterpret_cast<LPARAM>(&data),
                               SMTO_ABORTIFHUNG, 60000, &result)
             ? 0
             : 1;
}

int Key() {
  const auto configured = engb::ReadHklmString32(GetProductRegistryKey(), engb::avcontrol::kKeyAlphabetSetting,
                                                 64 * sizeof(wchar_t));
  const std::string alphabet = engb::avcontrol::KeyAlphabet(configured ? engb::Utf8FromWide(*configured) : "");
  std::printf("%s\n", engb::avcontrol::MakeKey(static_cast<std::int64_t>(std::time(nullptr)), alphabet).c_str());
  return 0;
}

int Quit() {
  HWND window = FindOrComplain(kClientManagerWindow);
  return window != nullptr && ::PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fwprintf(stderr, L"usage: cmsim serve|post|copydata|send|network|quit|key ...\n");
    return 2;
  }
  const std::vector<std::wstring> arguments(argv + 1, argv + argc);
  Options options;
  if (!cmsim::ParseOptions(arguments, &options)) return 2;
  if (options.serviceDesktop && !engb::tools::AttachToServiceDesktop()) {
    std::fwprintf(stderr, L"cannot reach the service desktop\n");
    return 1;
  }
  const std::wstring command = argv[1];
  if (command == L"serve") return Serve(options);
  if (command == L"post") return Post(options);
  if (command == L"copydata") return CopyData(options);
  if (command == L"quit") return Quit();
  if (command == L"send") {
    if (options.positional.size() != 1 || !cmsim::ParseMessageId(options.positional[0])) return 2;
    return cmsim::ForwardToServe(cmsim::SendArguments(options));
  }
  if (command == L"network") {
    if (options.positional.empty() || !cmsim::ParseNetworkAnswer(options.positional[0])) return 2;
    return cmsim::ForwardToServe(arguments);
  }
  if (command == L"key") return Key();
  std::fwprintf(stderr, L"unknown command %ls\n", command.c_str());
  return 2;
}
