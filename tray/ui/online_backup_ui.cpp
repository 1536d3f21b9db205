/*
 * Shows the online-backup dialog and starts the backup program, remembering its process handle so
 * that a second copy is not offered while the first runs. ShowCloudBackup creates the state and
 * runs the dialog modally; the dialog calls back into LaunchOnlineBackupUi, which fills
 * g_backupUi. CloseOnlineBackupDialog then detaches and frees the state.
 */
#include "tray/ui/online_backup_ui.h"

#include "common/localized_resources.h"
#include "common/logging.h"
#include "common/outside/corekit.h"
#include "common/outside/rulestore.h"
#include "common/outside/uitext.h"
#include "common/policy_access.h"
#include "common/resource_module.h"
#include "common/win/unique_handle.h"
#include "tray/ui/core/online_backup_rules.h"
#include "tray/ui/dialog_texts.h"
#include "tray/ui/skinned_message.h"

#include <shellapi.h>

#include <memory>
#include <string>

namespace engb::tray::ui {
namespace {

// The dialog shown now (at most one), and the backup program started last.
std::unique_ptr<OnlineBackupDialog> g_dialog;
unique_handle g_backupUi;

// A process handle is signalled once the process has ended, so a wait of 0 ms that times out means
// it still runs. No handle, or a failed wait, counts as not running.
bool BackupUiRunning() {
  return g_backupUi && ::WaitForSingleObject(g_backupUi.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace

int ThisDeviceId() {
  int id = -1;
  // Set again on failure, in case the call wrote to id before failing.
  if (!CDeviceInfo::GetDeviceID(&id)) id = -1;
  return id;
}

bool LaunchOnlineBackupUi(const OnlineBackupDialog& state) {
  const int thisDevice = ThisDeviceId();
  const std::wstring program = CFilePaths::GetLocationOnlineBackupUIExe();
  std::wstring parameters;
  bool backupEnabled = false;
  {
    CPolicyDB db(PolicyAccessCode().c_str(), kPolicyDbRead, kPolicyDbBusyMs);
    CDeviceBackupDetail record;
    // Without a record the parameters stay empty, and BackupUiParameters builds on that.
    if (db.GetDeviceBackupDetails(record, state.selectedDeviceId)) record.BuildUICmdLineParameters(parameters);
    LogMessage(kLogBackupLaunch, state.selectedDeviceId, thisDevice);
    backupEnabled = db.IsServiceEnabled(kServiceOnlineBackup, true);
  }
  parameters = BackupUiParameters(std::move(parameters), state.selectedDeviceId, thisDevice, backupEnabled);

  // The program and its parameters travel apart: the parameters cannot
  // change which program starts, and the shell quotes the program's path on
  // the command line it makes.
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof(execute);
  // Makes the shell return the process handle, which BackupUiRunning needs. The caller must close
  // it, so g_backupUi takes it over.
  execute.fMask = SEE_MASK_NOCLOSEPROCESS;
  execute.hwnd = nullptr;
  execute.lpVerb = kShellVerbOpen;
  execute.lpFile = program.c_str();
  execute.lpParameters = parameters.c_str();
  execute.lpDirectory = nullptr;
  execute.nShow = SW_SHOWNORMAL;
  // On failure the remembered handle is left as it was.
  if (!::ShellExecuteExW(&execute)) return false;
  g_backupUi.reset(execute.hProcess);
  return true;
}

// An ordinary showing calls this twice: the first call finds no state and logs that, the second
// logs the closing and frees the state. EndOnlineBackupDialog must precede the reset, because a
// window may still point to the state. Dropping the process handle does not end the program.
void CloseOnlineBackupDialog(bool closeProcessHandle) {
  if (!g_dialog) {
    LogMessage("%s", kLogBackupDialogMissing);
  } else {
    LogMessage("%s", kLogBackupDialogClosing);
    EndOnlineBackupDialog(*g_dialog);
    g_dialog.reset();
  }
  if (closeProcessHandle) g_backupUi.reset();
}

void ShowCloudBackup(HWND owner) {
  CloseOnlineBackupDialog(false);
  const HMODULE module = GetResourceModule();
  if (BackupUiRunning()) {
    ShowSkinnedMessage(module, owner, IDS_BACKUP_ALREADY_OPEN, GetUiLanguageId());
    return;
  }
  // The earlier program has ended, so its handle is of no more use.
  g_backupUi.reset();
  g_dialog = std::make_unique<OnlineBackupDialog>(module);
  ::DialogBoxParamW(module, MAKEINTRESOURCEW(IDD_ONLINE_BACKUP), owner, &OnlineBackupDialogProc,
                    reinterpret_cast<LPARAM>(g_dialog.get()));
  CloseOnlineBackupDialog(false);
}

}  // namespace engb::tray::ui
