// Rules of the online-backup dialog that need no window: the labels of the
// device list, the parameters the backup program is started with, and what
// the dialog shows for each result of the password check.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engb::tray::ui {

inline constexpr std::size_t kMaxDeviceLabel = 255;  // characters, without the terminator
inline constexpr wchar_t kNoBackupParameter[] = L" -nobackup";

// A device's entry in the list: its name; for this computer the text that
// names it followed by " (" the name ")". Cut to kMaxDeviceLabel characters.
std::wstring DeviceLabel(std::wstring_view name, bool thisComputer, std::wstring_view thisComputerText);

// The backup program's parameters: the device record's own (empty when the
// record was not found), followed by " -nobackup" when the chosen device is
// not this computer or online backup is not enabled here: the program may
// then show that device's backups but not back this computer up.
std::wstring BackupUiParameters(std::wstring recordParameters, int selectedDeviceId, int thisDeviceId,
                                bool onlineBackupEnabled);

// Results of the account's password check.
enum PasswordCheckResult : int {
  kPasswordValid = 0,
  kPasswordWrong = 1,
  kPasswordNotSet = 2,
  kPasswordCheckFailed = 3,
};

// What the dialog shows after a password check.
struct PasswordCheckView {
  bool passes = false;         // the backup program may start
  unsigned errorStringId = 0;  // the error text's string; 0: none
  bool warningIcon = false;    // the warning icon next to it
};

// A wrong password shows the wrong-password text with the warning icon; a
// check that could not be made shows the check-failed text without it.
PasswordCheckView ViewOfPasswordCheck(int result);

}  // namespace engb::tray::ui
