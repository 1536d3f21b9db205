#include "tray/program_actions.h"

#include "common/proxy_config.h"
#include "common/resource_module.h"
#include "tray/proxy/proxy_refresh.h"
#include "tray/remote/consent_requests.h"
#include "tray/remote/remote_sessions_dlg.h"
#include "tray/tray_ipc.h"
#include "tray/ui/notify_msg_wnd.h"
#include "tray/ui/notify_with_url_link.h"

#include <windows.h>

namespace engb::tray {
namespace {

class ProgramTrayActions final : public ITrayActions {
 public:
  void ShowServicePopup(const ServicePopupRequest& request) override {
    ui::ShowServicePopup(request, TrayMainWindow());
  }
  void RefreshProxy() override { Refresh(ProcessProxyConfig()); }
  void HandleUpgradeRequest() override {}
  void ShowStringNotice(unsigned stringId) override { ui::ShowStringNotice(stringId, TrayMainWindow()); }
  void HandleRestartRequest(std::uint32_t exitFlags) override {}
  void HandleConsentRequest(const IpcMessage& request) override { AnswerConsentRequest(request); }
  void LockWorkStation() override { ::LockWorkStation(); }
  void ShowAbout(HWND owner) override {}
  void ShowRemoteSessions(HWND owner) override { RunRemoteSessionsDialog(GetResourceModule(), owner); }
  void ShowCloudBackup(HWND owner) override {}
};

}  // namespace

ITrayActions& ProgramActions() {
  static ProgramTrayActions actions;
  return actions;
}

}  // namespace engb::tray
