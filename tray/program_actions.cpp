#include "tray/program_actions.h"

#include "tray/tray_ipc.h"

#include <windows.h>

namespace engb::tray {
namespace {

class ProgramTrayActions final : public ITrayActions {
 public:
  void ShowServicePopup(const ServicePopupRequest& request) override {}
  void RefreshProxy() override {}
  void HandleUpgradeRequest() override {}
  void ShowStringNotice(unsigned stringId) override {}
  void HandleRestartRequest(std::uint32_t exitFlags) override {}
  void HandleConsentRequest(const IpcMessage& request) override {}
  void LockWorkStation() override { ::LockWorkStation(); }
  void ShowAbout(HWND owner) override {}
  void ShowRemoteSessions(HWND owner) override {}
  void ShowCloudBackup(HWND owner) override {}
};

}  // namespace

ITrayActions& ProgramActions() {
  static ProgramTrayActions actions;
  return actions;
}

}  // namespace engb::tray
