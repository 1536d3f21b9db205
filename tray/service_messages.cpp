/*
 * Routes one pipe message to the web-filter handler, to a tray command or to the action object in
 * the shared TrayIpc context. Two switches run in order: the first serves ids that need no action
 * object, the second runs once actions is known to be set. Where an action depends on the payload,
 * the payload is checked or decoded first, and one that fails is dropped silently. Apart from the
 * web-filter ids, the result is 0.
 */
#include "tray/service_messages.h"

#include "common/outside/uitext.h"
#include "common/resource_module.h"
#include "tray/core/message_layouts.h"
#include "tray/ipc_ids.h"
#include "tray/tray_ipc.h"
#include "tray/tray_ipc_context.h"

using namespace engb::tray;

namespace {

int PassToWebFilter(TrayIpcContext& ipc, IpcMessage* message, IpcMessage* reply) {
  if (!ipc.pipelink.loaded() || ipc.webFilterClient == 0 || !ipc.webFilter || ipc.webFilterHandler == nullptr) {
    return 0;
  }
  // webFilterClient goes in by address, so the handler can change the value in the shared context.
  return ipc.webFilterHandler(engb::GetResourceModule(), ipc.mainWindow.load(), &ipc.webFilterClient, message, reply);
}

}  // namespace

int DispatchServiceMessage(IpcMessage* message, IpcMessage* reply) {
  if (message == nullptr) return 0;
  TrayIpcContext& ipc = TrayIpc();
  IServiceActions* actions = ipc.actions.load();
  const auto* data = static_cast<const std::uint8_t*>(message->data);
  // A null data pointer counts as size 0, whatever size the message claims.
  const std::size_t size = data != nullptr ? message->size : 0;

  switch (message->id) {
    case ID_WEBFILTER_REQUEST_5:
    case ID_WEBFILTER_REQUEST_7:
    case ID_WEBFILTER_REQUEST_9:
    case ID_WEBFILTER_REQUEST_37:
      return PassToWebFilter(ipc, message, reply);
    case ID_NETWORK_REQUEST:
      SendTrayCommand(ID_USE_CURRENT_NETWORK);
      return 0;
    default:
      break;
  }
  if (actions == nullptr) return 0;

  switch (message->id) {
    case ID_SHOW_NOTIFICATION:
      if (const auto popup = DecodeServicePopup(data, size)) actions->ShowServicePopup(*popup);
      break;
    case ID_SETTINGS_CHANGED:
      // word is tested first because ReadWord32 may return nothing, and an empty optional must not
      // be dereferenced.
      if (const auto word = ReadWord32(data, size); word && (*word & kSettingsChangedProxy) != 0) {
        actions->RefreshProxy();
      }
      break;
    case ID_AUTO_UPGRADE_PROMPT:
      actions->HandleUpgradeRequest();
      break;
    case ID_SHOW_NOTICE:
      actions->ShowStringNotice(IDS_NOTICE_SETTINGS_CHANGED);
      break;
    case ID_RESTART_OR_SHUTDOWN:
      if (const auto flags = ReadWord32(data, size)) actions->HandleRestartRequest(*flags);
      break;
    case ID_REMOTE_IT_USER_CONSENT_REQUEST:
      if (IsTerminatedText(data, size)) actions->HandleConsentRequest(*message);
      break;
    case ID_LOCK_WORKSTATION:
      actions->LockWorkStation();
      break;
    default:
      break;
  }
  return 0;
}
