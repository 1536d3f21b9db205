/*
 * Checks the rules behind the online backup prompt as plain functions, with no dialog or service
 * involved. They build the label of a device, decide whether the parameters handed on forbid a
 * backup, and turn the result of a password check into what is shown. The functions share no
 * state, so each test stands alone.
 */
#include "tray/ui/core/online_backup_rules.h"

#include "common/outside/uitext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace engb::tray::ui;

TEST(OnlineBackupRules, ThisComputerIsNamedBeforeItsDeviceNameOthersByTheirNames) {
  EXPECT_EQ(DeviceLabel(L"WS-ACCOUNTING-01", true, L"This computer"), L"This computer (WS-ACCOUNTING-01)");
  EXPECT_EQ(DeviceLabel(L"FILESERVER \"main\"", false, L"This computer"), L"FILESERVER \"main\"");
  // An empty prefix is not treated specially: the blank before the bracket stays.
  EXPECT_EQ(DeviceLabel(L"PC", true, L""), L" (PC)");
}

TEST(OnlineBackupRules, LabelsAreCutTo255Characters) {
  const std::wstring name(300, L'n');
  EXPECT_EQ(DeviceLabel(name, false, L"This computer"), std::wstring(255, L'n'));
  // Uncut, this label would have 15 + 300 + 1 = 316 characters. The cut applies to the whole
  // label, prefix included, not to the device name alone.
  const std::wstring label = DeviceLabel(name, true, L"This computer");
  EXPECT_EQ(label.size(), 255u);
  EXPECT_EQ(label.rfind(L"This computer (n", 0), 0u);
  const std::wstring fits(255, L'f');
  EXPECT_EQ(DeviceLabel(fits, false, L"x"), fits);
}

// The record passes unchanged only when the chosen id equals this computer's id and online backup
// is enabled. Otherwise " -nobackup" is appended, also to an empty record, which then leaves the
// leading blank in place.
TEST(OnlineBackupRules, OnlyThisComputerWithOnlineBackupEnabledMayBeBackedUp) {
  const std::wstring record = L"-account \"a@b\" -deviceid 7 -devicename \"PC\"";
  const struct {
    int selected;
    int thisDevice;
    bool enabled;
    std::wstring parameters;
  } cases[] = {
      {7, 7, true, record},
      {8, 7, true, record + L" -nobackup"},
      {7, 7, false, record + L" -nobackup"},
      {8, 7, false, record + L" -nobackup"},
      {-1, 7, true, record + L" -nobackup"},  // nothing chosen
      {7, -1, true, record + L" -nobackup"},  // this computer's id unknown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selected << " " << c.thisDevice << " " << c.enabled);
    EXPECT_EQ(BackupUiParameters(record, c.selected, c.thisDevice, c.enabled), c.parameters);
  }
  EXPECT_EQ(BackupUiParameters(L"", -1, -1, false), L" -nobackup") << "no record found";
}

// A text id of 0 goes with a passed check, which has no error to show. Only a wrong password
// brings the icon, and a result outside the named ones, such as -1, is shown as a failed check.
TEST(OnlineBackupRules, EachPasswordCheckResultShowsItsText) {
  const struct {
    int result;
    bool passes;
    unsigned text;
    bool icon;
  } cases[] = {
      {kPasswordValid, true, 0, false},
      {kPasswordWrong, false, IDS_BACKUP_WRONG_PASSWORD, true},
      {kPasswordNotSet, false, IDS_BACKUP_CHECK_FAILED, false},
      {kPasswordCheckFailed, false, IDS_BACKUP_CHECK_FAILED, false},
      {-1, false, IDS_BACKUP_CHECK_FAILED, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    const PasswordCheckView view = ViewOfPasswordCheck(c.result);
    EXPECT_EQ(view.passes, c.passes);
    EXPECT_EQ(view.errorStringId, c.text);
    EXPECT_EQ(view.warningIcon, c.icon);
  }
}

}  // namespace
