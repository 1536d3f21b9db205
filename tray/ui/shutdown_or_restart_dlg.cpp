/*
 * Asks with a countdown before the session is ended, one dialog at a time. HandleRestartRequest
 * runs the dialog to its end and then calls RestartOrShutdown, whatever the dialog returned.
 */
#include "tray/ui/shutdown_or_restart_dlg.h"

#include "common/localized_resources.h"
#include "common/outside/uitext.h"
#include "common/resource_module.h"
#include "tray/ui/core/countdown.h"

#include <utility>

namespace engb::tray::ui {
namespace {

bool g_restartDialogOpen = false;

}  // namespace

CShutdownOrRestartDlg::CShutdownOrRestartDlg(HMODULE resourceModule, LANGID languageId, std::uint32_t exitFlags,
                                             CountdownClock clock)
    : CCountdownDlg(resourceModule, languageId, std::move(clock)), m_exitFlags(exitFlags) {}

UINT CShutdownOrRestartDlg::PromptStringId() const { return RestartPromptStringId(m_exitFlags); }

void HandleRestartRequest(HWND owner, std::uint32_t exitFlags, ExitWindowsFunction exitWindows,
                          const CountdownClock& clock) {
  // Messages are still handled while the dialog runs, so another request can arrive before the
  // first has finished.
  if (g_restartDialogOpen) return;
  g_restartDialogOpen = true;
  CShutdownOrRestartDlg dialog(GetResourceModule(), GetUiLanguageId(), exitFlags, clock);
  dialog.Run(IDD_RESTART_PROMPT, owner);
  // Cleared before the session is ended, so that a later request is not dropped if Windows stays
  // up.
  g_restartDialogOpen = false;
  RestartOrShutdown(exitFlags, exitWindows);
}

}  // namespace engb::tray::ui
