/*
 * Connects the tray's action interface to the dialogs, popups and calls that carry the actions
 * out. Menu actions receive their owner window from the caller, while popups, notices and the
 * upgrade and restart requests use TrayMainWindow(). The object has no data members, so one
 * instance serves the whole program.
 */
#include "tray/program_actions.h"

#include "common/proxy_config.h"
#include "common/resource_module.h"
#include "tray/proxy/proxy_refresh.h"
#include "tray/remote/consent_requests.h"
#include "tray/remote/remote_sessions_dlg.h"
#include "tray/session_end.h"
#include "tray/tray_ipc.h"
#include "tray/ui/about_dlg.h"
#include "tray/ui/auto_upgrade_dlg.h"
#include "tray/ui/notify_msg_wnd.h"
#include "tray/ui/notify_with_url_link.h"
#include "tray/ui/online_backup_ui.h"
#include "tray/ui/shutdown_or_restart_dlg.h"

#include <windows.h>

namespace engb::tray {
namespace {

class ProgramTrayActions final : public ITrayActions {
 public:
  void ShowServicePopup(const ServicePopupRequest& request) override {
    ui::ShowServicePopup(request, TrayMainWindow());
  }
  void RefreshProxy() override { Refresh(ProcessProxyConfig()); }
  void HandleUpgradeRequest() override {
    // Message 40 goes to the client manager only when the upgrade dialog returns true; otherwise
    // nothing is sent.
    if (ui::HandleUpgradeRequest(TrayMainWindow())) SendTrayCommand(ID_AUTO_UPGRADE_ACCEPTED);
  }
  void ShowStringNotice(unsigned stringId) override { ui::ShowStringNotice(stringId, TrayMainWindow()); }
  void HandleRestartRequest(std::uint32_t exitFlags) override {
    ui::HandleRestartRequest(TrayMainWindow(), exitFlags, SessionEndCall());
  }
  void HandleConsentRequest(const IpcMessage& request) override { AnswerConsentRequest(request); }
  // The leading :: selects the Windows function; without it the method would call itself without
  // end.
  void LockWorkStation() override { ::LockWorkStation(); }
  void ShowAbout(HWND owner) override { ui::ShowAbout(owner); }
  void ShowRemoteSessions(HWND owner) override { RunRemoteSessionsDialog(GetResourceModule(), owner); }
  void ShowCloudBackup(HWND owner) override { ui::ShowCloudBackup(owner); }
};

}  // namespace

ITrayActions& ProgramActions() {
  // Built on the first call and kept until the program exits, so callers may store its address.
  static ProgramTrayActions actions;
  return actions;
}

}  // namespace engb::tray
