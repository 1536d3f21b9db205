/*
 * Runs the tray's pipe layer: it starts COM, networking, the libraries and two pipe clients, sends
 * messages through them and receives what they deliver. Incoming messages that wait are dispatched
 * on the calling thread, while one-way messages pass through the inbound queue to
 * ProcessQueuedMessage. Everything shares the one context from TrayIpc(). Start-up and shutdown
 * guard each step with its own handle or flag, so both can be called repeatedly, and shutdown
 * stops the clients before it frees what their callbacks use.
 */
#include "tray/tray_ipc.h"

#include "common/install_locations.h"
#include "common/logging.h"
#include "common/outside/corekit.h"
#include "common/registration_mutex.h"
#include "common/win/proc_address.h"
#include "tray/core/message_layouts.h"
#include "tray/ipc_log_texts.h"
#include "tray/remote/core/consent.h"
#include "tray/service_messages.h"
#include "tray/tray_ipc_context.h"

#include <curl/curl.h>
#include <objbase.h>
#include <winsock2.h>

using namespace engb;
using namespace engb::tray;

namespace engb::tray {

TrayIpcContext::TrayIpcContext()
    : lockWatcher([this] {
        // Read once into a local, so the null test and the call use the same pointer even if
        // SetServiceActions stores another in between. Without actions the workstation is locked
        // directly.
        IServiceActions* current = actions.load();
        if (current != nullptr) {
          current->LockWorkStation();
        } else {
          ::LockWorkStation();
        }
      }) {}

// The watcher is stopped in the body, before any member is destroyed: its callback reads actions,
// which is declared after lockWatcher and therefore destroyed before it. Winsock is released here
// and not in ShutdownTrayIpc, so it stays available until the process exits.
TrayIpcContext::~TrayIpcContext() {
  inbound.Clear();
  lockWatcher.Stop(kLockWatcherStopWaitMs);
  if (winsockStarted) ::WSACleanup();
}

// Constructed on the first call, whichever thread makes it; the language guarantees that this
// happens once.
TrayIpcContext& TrayIpc() {
  static TrayIpcContext context;
  return context;
}

std::uint32_t TraySessionId() {
  // Stays 0 if the lookup fails, and messages then carry session 0.
  DWORD session = 0;
  ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
  return session;
}

}  // namespace engb::tray

namespace {

// Both pipes call back here, on the pipe library's threads.
int __cdecl OnPipeMessage(void* context, IpcMessage* message, IpcMessage* reply) {
  if (message == nullptr) return 0;
  // The sender is blocked until this returns, so the reply has to be filled in here and cannot go
  // through the queue.
  if (message->wait != 0) return DispatchServiceMessage(message, reply);
  auto* ipc = static_cast<TrayIpcContext*>(context);
  ipc->inbound.Push(*message, ipc->mainWindow.load(), kMsgQueuedPipeMessage);
  return 0;
}

void StartComAndNetworking(TrayIpcContext& ipc) {
  if (!ipc.comInitialized) {
    // SUCCEEDED also accepts S_FALSE, COM already initialized on this thread, which needs its own
    // CoUninitialize too. A refused call, such as one for a thread in another apartment model,
    // leaves the flag false, so shutdown does not release what was never taken.
    ipc.comInitialized = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // Once per process; a later call is refused and changes nothing.
    ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                           nullptr, EOAC_NONE, nullptr);
  }
  // Done before the pipe clients start, since libcurl's global set-up belongs before other threads
  // may use the library.
  if (!ipc.curlInitialized) ipc.curlInitialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ipc.winsockStarted) {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) == 0) {
      // WSAStartup can succeed with a lower version than the one asked for. Anything but 2.2 is
      // given back at once, so the flag is true only while there is a start-up to balance.
      ipc.winsockStarted = data.wVersion == MAKEWORD(2, 2);
      if (!ipc.winsockStarted) ::WSACleanup();
    }
  }
}

// Libraries already loaded are skipped, so a later call resumes at the one that failed. On failure
// the earlier ones stay loaded until ShutdownTrayIpc.
bool LoadLibraries(TrayIpcContext& ipc) {
  if (!ipc.corekit) {
    // The file name is appended without a separator, so the install directory's text must end with
    // a backslash.
    ipc.corekit.reset(::LoadLibraryW((GetInstallDirectory() + L"Corekit.dll").c_str()));
    if (!ipc.corekit) {
      LogMessage("%s", log_texts::kCannotLoadCorekit);
      return false;
    }
  }
  if (!ipc.pipelink.loaded() && !ipc.pipelink.Load(CFilePaths::GetLocationPipelink())) {
    LogMessage("%s", log_texts::kCannotLoadPipelink);
    return false;
  }
  if (!ipc.rulecache) {
    ipc.rulecache.reset(::LoadLibraryW(CFilePaths::GetLocationRulecache().c_str()));
    if (!ipc.rulecache) {
      LogMessage("%s", log_texts::kCannotLoadRulecache);
      return false;
    }
  }
  // Optional: without it, web-filter requests are answered with 0.
  if (!ipc.webFilter) {
    ipc.webFilter.reset(::LoadLibraryW(CFilePaths::GetLocationWebFilter().c_str()));
    ipc.webFilterHandler = GetProc<WebFilterHandler>(ipc.webFilter.get(), kWebFilterHandlerExport);
  }
  return true;
}

// A client value of 0 means not started. The two clients are independent: one that fails is
// logged, the other is still tried, and a later InitTrayIpc tries the failed one again.
void StartClients(TrayIpcContext& ipc) {
  if (ipc.clientManager == 0) {
    ipc.clientManager = ipc.pipelink.StartClient(&ipc, OnPipeMessage, kClientManagerPipe);
    if (ipc.clientManager == 0) LogMessage("%s", log_texts::kClientManagerClientFailed);
  }
  if (ipc.webFilterClient == 0) {
    ipc.webFilterClient = ipc.pipelink.StartClient(&ipc, OnPipeMessage, kWebFilterPipe);
    if (ipc.webFilterClient == 0) LogMessage("%s", log_texts::kWebFilterClientFailed);
  }
}

PipelinkClient ClientFor(const TrayIpcContext& ipc, PipeTarget target) {
  return target == PipeTarget::WebFilter ? ipc.webFilterClient : ipc.clientManager;
}

// A message that waits, to the client manager; true when it answered. The
// reply's data is the library's and released with FreeMsgData.
bool AskClientManager(TrayIpcContext& ipc, std::uint16_t id, IpcMessage* reply) {
  // On this early return reply is left untouched, so callers pass one that is already zeroed.
  if (!ipc.pipelink.loaded() || ipc.clientManager == 0) return false;
  IpcMessage message{};
  message.sessionId = TraySessionId();
  message.id = id;
  message.wait = 1;
  return ipc.pipelink.SendMsgToServer(ipc.clientManager, &message, reply);
}

// A skipped send returns false but logs nothing; only a send that was tried and failed leaves a
// log line.
bool SendLogged(PipeTarget target, std::uint16_t id, const void* data, std::uint16_t size) {
  const SendResult result = SendTrayMessage(target, id, data, size);
  if (result == SendResult::Failed) LogMessage("%s", log_texts::kSendFailed);
  return result == SendResult::Sent;
}

}  // namespace

void SetServiceActions(IServiceActions* actions) { TrayIpc().actions.store(actions); }

bool InitTrayIpc(HWND mainWindow) {
  TrayIpcContext& ipc = TrayIpc();
  StartComAndNetworking(ipc);
  if (!ipc.registrationMutex) ipc.registrationMutex = CreateRegistrationMutex();
  // A missing required library ends the start here: no window is recorded, no client runs and the
  // lock watcher stays off.
  if (!LoadLibraries(ipc)) return false;
  // Recorded before the clients start, so that a message arriving at once
  // already finds the window to announce itself to.
  ipc.mainWindow.store(mainWindow);
  StartClients(ipc);
  ipc.lockWatcher.Start();
  return true;
}

// Must run on the thread that called InitTrayIpc, because CoUninitialize balances CoInitializeEx
// per thread. The lock watcher is not stopped here; it runs until the context is destroyed.
void ShutdownTrayIpc() {
  TrayIpcContext& ipc = TrayIpc();
  // The clients stop first: after StopClient no callback can queue a message
  // behind the clean-up of the queue.
  if (ipc.clientManager != 0) {
    LogMessage("%s", log_texts::kStoppingClientManager);
    ipc.pipelink.StopClient(ipc.clientManager);
    ipc.clientManager = 0;
  }
  if (ipc.webFilterClient != 0) {
    LogMessage("%s", log_texts::kStoppingWebFilter);
    ipc.pipelink.StopClient(ipc.webFilterClient);
    ipc.webFilterClient = 0;
  }
  ipc.inbound.Clear();
  // The handler points into the web-filter library, so it is cleared before that library is
  // unloaded.
  ipc.webFilterHandler = nullptr;
  ipc.webFilter.reset();
  ipc.rulecache.reset();
  ipc.corekit.reset();
  // Freed only now because StopClient above is called through this library.
  ipc.pipelink.Free();
  if (ipc.curlInitialized) {
    curl_global_cleanup();
    ipc.curlInitialized = false;
  }
  if (ipc.comInitialized) {
    ::CoUninitialize();
    ipc.comInitialized = false;
  }
}

SendResult SendTrayMessage(PipeTarget target, std::uint16_t id, const void* data, std::uint16_t size) {
  TrayIpcContext& ipc = TrayIpc();
  const PipelinkClient client = ClientFor(ipc, target);
  if (!ipc.pipelink.loaded() || client == 0) return SendResult::Skipped;
  IpcMessage message{};
  message.sessionId = TraySessionId();
  message.id = id;
  message.wait = 0;
  // Size and data are kept consistent: null data forces size 0, and size 0 forces a null pointer.
  // A call with null and 10 therefore sends an empty message.
  message.size = data != nullptr ? size : 0;
  message.data = message.size != 0 ? const_cast<void*>(data) : nullptr;
  return ipc.pipelink.SendMsgToServer(client, &message, nullptr) ? SendResult::Sent : SendResult::Failed;
}

void SendTrayCommand(std::uint16_t id) {
  SendLogged(id == ID_CLEAR_CACHE ? PipeTarget::WebFilter : PipeTarget::ClientManager, id, nullptr, 0);
}

bool IsCurrentNetworkInUse() {
  TrayIpcContext& ipc = TrayIpc();
  // Zeroed first, so an unanswered request is evaluated as null data with size 0.
  IpcMessage reply{};
  const bool answered = AskClientManager(ipc, ID_QUERY_NETWORK_IN_USE, &reply);
  const bool inUse = NetworkInUseFromReply(answered, static_cast<const std::uint8_t*>(reply.data), reply.size);
  // Released only after the answer has been worked out, because NetworkInUseFromReply reads the
  // reply's own buffer.
  ipc.pipelink.FreeMsgData(reply.data);
  return inUse;
}

void PrepareOnlineBackup() {
  TrayIpcContext& ipc = TrayIpc();
  IpcMessage reply{};
  AskClientManager(ipc, ID_PREPARE_ONLINE_BACKUP, &reply);
  ipc.pipelink.FreeMsgData(reply.data);
}

void SendUserLoginDetails(std::wstring_view userName, std::string_view utf8BrowserPath) {
  const auto data = BuildLoginDetails(userName, utf8BrowserPath);
  // Details that cannot be built are logged with the same text as a failed send, and nothing goes
  // out.
  if (!data) {
    LogMessage("%s", log_texts::kSendFailed);
    return;
  }
  SendLogged(PipeTarget::ClientManager, ID_USER_LOGIN_DETAILS, data->data(), static_cast<std::uint16_t>(data->size()));
}

bool SendConsentResponse(const IpcMessage& request, std::uint8_t consent) {
  const std::vector<std::uint8_t> data = engb::remote::ConsentAnswer(request.data, request.size, consent);
  const bool sent = SendTrayMessage(PipeTarget::ClientManager, ID_REMOTE_IT_USER_CONSENT_RESPONSE, data.data(),
                                    static_cast<std::uint16_t>(data.size())) == SendResult::Sent;
  // Unlike SendLogged, this also logs a skipped send, so every consent answer that did not go out
  // leaves a line. SendAllowRemoteConnection does the same.
  if (!sent) LogMessage("%s", log_texts::kConsentResponseFailed);
  return sent;
}

bool ForwardTrayRequest(WPARAM wParam, LPARAM lParam) {
  const MessageBytes data = BuildForwardTrayRequest(wParam, static_cast<std::uint64_t>(lParam));
  return SendLogged(PipeTarget::ClientManager, ID_FORWARD_TRAY_REQUEST, data.data(),
                    static_cast<std::uint16_t>(data.size()));
}

bool ForwardCopyData(const void* data, DWORD cbData) {
  // Null data goes out as an empty message whatever cbData says, because SendTrayMessage then sets
  // the size to 0.
  return SendLogged(PipeTarget::ClientManager, ID_FORWARD_COPYDATA, data, ForwardCopyDataSize(cbData));
}

bool SendAllowRemoteConnection(WPARAM wParam) {
  const MessageBytes data = BuildAllowRemoteConnection(wParam);
  const bool sent = SendTrayMessage(PipeTarget::ClientManager, ID_SET_ALLOW_REMOTE_CONNECTION, data.data(),
                                    static_cast<std::uint16_t>(data.size())) == SendResult::Sent;
  if (!sent) LogMessage("%s", log_texts::kAllowRemoteConnectionFailed);
  return sent;
}

bool HasClientManagerPipe() {
  const TrayIpcContext& ipc = TrayIpc();
  return ipc.pipelink.loaded() && ipc.clientManager != 0;
}

void ProcessQueuedMessage() {
  // Pop hands over ownership, so the message lives until the end of this function, past the
  // dispatch. The reply is null because the sender of a one-way message is not waiting.
  std::unique_ptr<QueuedMessage> message = TrayIpc().inbound.Pop();
  if (message) DispatchServiceMessage(&message->record, nullptr);
}

HWND TrayMainWindow() { return TrayIpc().mainWindow.load(); }
