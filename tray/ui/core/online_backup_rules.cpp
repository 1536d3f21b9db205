/*
 * Turns device data, the chosen device and the password result into the text and flags a dialog
 * needs, without touching a window or keeping state.
 */
#include "tray/ui/core/online_backup_rules.h"

#include "common/outside/uitext.h"

namespace engb::tray::ui {

std::wstring DeviceLabel(std::wstring_view name, bool thisComputer, std::wstring_view thisComputerText) {
  std::wstring label;
  if (thisComputer) {
    label.append(thisComputerText).append(L" (").append(name).append(L")");
  } else {
    label.assign(name);
  }
  // The cut applies to the finished label: a 10-character text and a 250-character name make 263
  // characters, so the closing bracket and the last 7 of the name go.
  if (label.size() > kMaxDeviceLabel) label.resize(kMaxDeviceLabel);
  return label;
}

std::wstring BackupUiParameters(std::wstring recordParameters, int selectedDeviceId, int thisDeviceId,
                                bool onlineBackupEnabled) {
  if (selectedDeviceId != thisDeviceId || !onlineBackupEnabled) recordParameters += kNoBackupParameter;
  return recordParameters;
}

PasswordCheckView ViewOfPasswordCheck(int result) {
  switch (result) {
    case kPasswordValid:
      return {true, 0, false};
    case kPasswordWrong:
      return {false, IDS_BACKUP_WRONG_PASSWORD, true};
    // Takes in kPasswordNotSet, kPasswordCheckFailed and values outside the enum.
    default:
      return {false, IDS_BACKUP_CHECK_FAILED, false};
  }
}

}  // namespace engb::tray::ui
