// CShutdownOrRestartDlg: the countdown the client manager asks for before it
// restarts or shuts the computer down (pipe message 48), dialog 140 of the
// resource module. It shows the restart text for exactly EWX_REBOOT and the
// shutdown text otherwise, and ends with IDOK when the time is up.
//
// HandleRestartRequest runs it on the user-interface thread; whichever way
// it ends, the computer then restarts or shuts down.
#pragma once

#include "tray/ui/countdown_dlg.h"
#include "tray/ui/system_shutdown.h"

#include <windows.h>

#include <cstdint>

namespace engb::tray::ui {

class CShutdownOrRestartDlg final : public CCountdownDlg {
 public:
  CShutdownOrRestartDlg(HMODULE resourceModule, LANGID languageId, std::uint32_t exitFlags, CountdownClock clock);

 private:
  UINT PromptStringId() const override;
  INT_PTR ResultWhenTimeIsUp() const override { return IDOK; }

  std::uint32_t m_exitFlags;
};

// Message 48: unless a restart dialog is already open (then the request is
// dropped), shows the countdown over owner with the process's resource
// module, then ends the session with exitFlags through exitWindows
// (RestartOrShutdown).
void HandleRestartRequest(HWND owner, std::uint32_t exitFlags, ExitWindowsFunction exitWindows,
                          const CountdownClock& clock = SystemTime);

}  // namespace engb::tray::ui
