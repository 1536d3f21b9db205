// The online-backup dialog (command 1133) in this process, against a policy
// database of its own: the device list with this computer named and
// preselected, the password check and its messages, the backup program's
// command line (startrecorder in a folder with a blank stands in for it),
// the ways to close the dialog without a start, and the message shown while
// the program started last still runs.
#include "common/install_locations.h"
#include "common/outside/uitext.h"
#include "tests/support/log_capture.h"
#include "tests/support/policy_database.h"
#include "tests/tray_dialogs/dialog_test_support.h"
#include "tray/ui/online_backup_ui.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>
#include <thread>
#include <vector>

using namespace engb;
using namespace engb::test;
using namespace engb::test::dialogs;
using namespace engb::test::ui;
using namespace engb::tray::ui;
using testing::ElementsAre;

namespace {

// This password, its wide form below and the one inside kAccount must stay the same text: the
// account's copy is loaded with the policy, the wide one is typed into the dialog, and this one is
// what the log is searched for.
constexpr char kPassword[] = "Backup-Passw0rd";
constexpr wchar_t kPasswordW[] = L"Backup-Passw0rd";
// Written to the registry as this computer's DeviceID. It matches the second entry of kDevices, so
// preselecting this computer (index 1) can be told apart from falling back to the first entry
// (index 0).
constexpr DWORD kThisDevice = 1001;
constexpr char kAccount[] = R"("account": {"user": "backup@contoso.test", "password": "Backup-Passw0rd"})";
// The quotes in the first name also check that a name with a blank and quotes arrives at the
// backup program as one argument.
constexpr char kDevices[] =
    R"("devices": [{"device_id": 1004, "name": "FILESERVER \"main\""}, {"device_id": 1001, "name": "WS-ACCOUNTING-01"}])";

// Builds the policy document as JSON text. onlineBackup holds the members of the online_backup
// object without its braces; when it is empty the whole object is left out, which is how a test
// gets a policy with no account at all.
std::string Policy(bool backupEnabled, const std::string& onlineBackup) {
  std::string policy = R"({"services": [{"id": 4, "name": "Online backup", "installed": true, "enabled": )";
  policy += backupEnabled ? "true" : "false";
  policy += "}]";
  if (!onlineBackup.empty()) policy += R"(, "online_backup": {)" + onlineBackup + "}";
  return policy + "}";
}

const std::string kStandard = Policy(true, std::string(kAccount) + ", " + kDevices);

// What the device list shows.
struct DeviceList {
  std::vector<std::wstring> labels;
  std::vector<int> ids;
  // CB_ERR is also what the combo box reports when no entry is selected, as with an empty list.
  int selected = CB_ERR;
};

// Reads the entries in the order shown, so labels[i] and ids[i] belong together. The device id is
// kept as the item data of its entry. The messages are sent from the driver's thread and answered
// by the thread that runs the dialog.
DeviceList ReadDevices(HWND dialog) {
  DeviceList list;
  HWND combo = ::GetDlgItem(dialog, IDC_BACKUP_DEVICES);
  const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t label[300] = L"";
    ::SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(label));
    list.labels.push_back(label);
    list.ids.push_back(static_cast<int>(::SendMessageW(combo, CB_GETITEMDATA, i, 0)));
  }
  list.selected = static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0));
  return list;
}

bool WarningShown(HWND dialog) { return ::IsWindowVisible(::GetDlgItem(dialog, IDC_BACKUP_WARNING)) != FALSE; }

// Polls for up to 20 seconds, as the answer to a password check does not come at once. With an
// empty text it waits for the message to be cleared, and returns at once if none is shown.
bool WaitForError(HWND dialog, const std::wstring& text) {
  return WaitUntil([&] { return ControlText(dialog, IDC_BACKUP_ERROR) == text; }, 20000);
}

// Clicks the field first because TypeText sends its keys to whatever has the focus. The keys are
// handled by the dialog's thread after they were sent, so the wait gives the field up to 3 seconds
// to reach the length of the password before the caller goes on to press a button.
void EnterPassword(HWND dialog, const std::wstring& password) {
  ClickLeftAt(ControlCentre(dialog, IDC_BACKUP_PASSWORD));
  ::Sleep(100);
  TypeText(password);
  WaitUntil([&] { return ::GetWindowTextLengthW(::GetDlgItem(dialog, IDC_BACKUP_PASSWORD)) ==
                         static_cast<int>(password.size()); }, 3000);
}

// Puts the pointer 40 pixels to the right of the dialog, so that it rests on no control while the
// dialog is read or captured.
void MouseAside(HWND dialog) { MoveMouseTo({WindowRect(dialog).right + 40, WindowRect(dialog).top}); }

// Gives each test its own folder, policy database, registry values and owner window. The tests
// open the dialog with ShowCloudBackup on the test's thread, act on it from a driver thread, and
// then learn from the log file beside the copied program whether and how it was started.
class OnlineBackupTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(::CreateDirectoryW(folder_.c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW((BinDir() + L"startrecorder.exe").c_str(), program_.c_str(), FALSE));
    // What an unquoted command line would start instead.
    ASSERT_TRUE(::CopyFileW((BinDir() + L"startrecorder.exe").c_str(), decoy_.c_str(), FALSE));
    // The program to start is taken from the registry, so this value leads the dialog to the copy
    // in the test's folder.
    programSetting_.SetText(program_);
    deviceId_.SetDword(kThisDevice);
  }
  // Runs before the members are destroyed. Deleting the hold file lets a copy of the program that
  // still runs come to its end before its folder is removed, and a dialog left open by a failed
  // test is closed while its owner window still exists.
  void TearDown() override {
    ::DeleteFileW((program_ + L".hold").c_str());
    CloseOnlineBackupDialog(true);
  }

  // One line for each start, holding the command line the program was given; empty when it was not
  // started.
  std::vector<std::string> Starts() const { return Lines(ReadFile(program_ + L".log")); }

  // The order of these members matters: folder_ is built from work_, and program_ and decoy_ from
  // those, and members are initialized in the order they are declared.
  TempDir work_;
  std::wstring folder_ = work_.path() + L"Online Backup\\";
  std::wstring program_ = folder_ + L"BackupUI.exe";
  // For an unquoted path such as C:\T\Online Backup\BackupUI.exe, CreateProcess first tries the
  // part before the blank, C:\T\Online.exe. A copy at that place shows up a missing quote by its
  // own log.
  std::wstring decoy_ = work_.path() + L"Online.exe";
  SkinEnvironment images_;
  PolicyDatabase policy_;
  // KEY_WOW64_32KEY picks the 32-bit view of the registry, whatever the bitness of the test
  // itself.
  ScopedRegistryValue programSetting_{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, GetProductRegistryKey(),
                                      L"OnlineBackupUIExe"};
  ScopedRegistryValue deviceId_{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, GetProductRegistryKey(), L"DeviceID"};
  LogCapture log_;
  MainWindowStandIn main_;
};

// Opens the dialog once per language and copies what it shows into locals on the driver's thread.
// The checks come after ShowCloudBackup has returned, when the dialog is gone.
TEST_F(OnlineBackupTest, ListsTheDevicesWithThisComputerNamedAndPreselectedInEachLanguage) {
  ASSERT_TRUE(policy_.Load(kStandard));
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(Utf8(language.name));
    ResourceLanguage resources(language);
    DeviceList shown;
    bool textsFit = false;
    ModalDriver driver(main_.get(), [&](HWND dialog) {
      MouseAside(dialog);
      ::Sleep(100);
      shown = ReadDevices(dialog);
      textsFit = TextFits(::GetDlgItem(dialog, IDC_BACKUP_HEADING), false) &&
                 TextFits(::GetDlgItem(dialog, IDC_BACKUP_INTRO), true) &&
                 TextFits(::GetDlgItem(dialog, IDC_BACKUP_DEVICE_LABEL), false) &&
                 TextFits(::GetDlgItem(dialog, IDC_BACKUP_PASSWORD_LABEL), false);
      SaveScreenshot(dialog, std::wstring(L"online_backup_") + language.name);
      ClickLeftAt(ControlCentre(dialog, IDC_BACKUP_CANCEL));
    });
    ShowCloudBackup(main_.get());
    ASSERT_TRUE(driver.ran());
    const std::wstring thisComputer = resources.Text(IDS_BACKUP_THIS_COMPUTER);
    EXPECT_FALSE(thisComputer.empty());
    // The entries keep the order of the policy. This computer's entry has its name in brackets
    // after the translated text, the other one is shown by its name alone.
    EXPECT_EQ(shown.labels, (std::vector<std::wstring>{L"FILESERVER \"main\"", thisComputer + L" (WS-ACCOUNTING-01)"}));
    EXPECT_EQ(shown.ids, (std::vector<int>{1004, 1001}));
    EXPECT_EQ(shown.selected, 1);
    EXPECT_TRUE(textsFit);
  }
  // log_ lives as long as the fixture, so it holds the lines of both languages: one size line and
  // two device lines for each time the dialog was shown.
  EXPECT_THAT(log_.Messages("listDeviceBackupDetails"), ElementsAre("listDeviceBackupDetails size = 2",
                                                                    "listDeviceBackupDetails size = 2"));
  EXPECT_THAT(log_.Messages("CB_SETITEMDATA"), ElementsAre("CB_SETITEMDATA device_id = 1004",
                                                           "CB_SETITEMDATA device_id = 1001",
                                                           "CB_SETITEMDATA device_id = 1004",
                                                           "CB_SETITEMDATA device_id = 1001"));
  EXPECT_TRUE(Starts().empty());
}

// Covers three reasons for not finding this computer: its id is missing from the registry, its id
// is not in the list, and the list is empty. The first two fall back to index 0; the empty list
// leaves nothing selected.
TEST_F(OnlineBackupTest, WithoutThisComputerInTheListTheFirstDeviceIsSelected) {
  ResourceLanguage resources(kEnglish);
  const struct {
    bool knownId;
    std::string policy;
    std::vector<std::wstring> labels;
    int selected;
  } cases[] = {
      {false, kStandard, {L"FILESERVER \"main\"", L"WS-ACCOUNTING-01"}, 0},
      {true, Policy(true, std::string(kAccount) + R"(, "devices": [{"device_id": 7, "name": "OTHER-PC"}])"),
       {L"OTHER-PC"}, 0},
      {true, Policy(true, kAccount), {}, CB_ERR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.labels));
    ASSERT_TRUE(policy_.Load(c.policy));
    if (!c.knownId) deviceId_.Remove();
    DeviceList shown;
    ModalDriver driver(main_.get(), [&](HWND dialog) {
      shown = ReadDevices(dialog);
      ClickLeftAt(ControlCentre(dialog, IDC_BACKUP_CANCEL));
    });
    ShowCloudBackup(main_.get());
    ASSERT_TRUE(driver.ran());
    EXPECT_EQ(shown.labels, c.labels);
    EXPECT_EQ(shown.selected, c.selected);
    // Puts back the id that the first case removed, since the later cases need a known one.
    deviceId_.SetDword(kThisDevice);
  }
}

// Goes through an empty password, a wrong one and further typing in the same open dialog, because
// the point is how the message and its icon come and go without the dialog being closed.
TEST_F(OnlineBackupTest, AWrongPasswordShowsTheWarningUntilTheUserTypesAgain) {
  ASSERT_TRUE(policy_.Load(kStandard));
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(Utf8(language.name));
    ResourceLanguage resources(language);
    const std::wstring wrong = resources.Text(IDS_BACKUP_WRONG_PASSWORD);
    bool emptyIsWrong = false, wrongShown = false, iconShown = false, fits = false, stillOpen = false;
    bool clearedByTyping = false, iconHidden = false;
    ModalDriver driver(main_.get(), [&](HWND dialog) {
      ClickLeftAt(ControlCentre(dialog, IDC_BACKUP_OPEN));
      // The text is waited for first; the icon is looked at only once the message is there.
      emptyIsWrong = WaitForError(dialog, wrong) && WarningShown(dialog);
      EnterPassword(dialog, L"x");  // typing clears it
      EXPECT_TRUE(WaitForError(dialog, L""));

      EnterPassword(dialog, L"not-the-password");
      ClickLeftAt(ControlCentre(dialog, IDC_BACKUP_OPEN));
      wrongShown = WaitForError(dialog, wrong);
      iconShown = WarningShown(dialog);
      fits = TextFits(::GetDlgItem(dialog, IDC_BACKUP_ERROR), true);
      stillOpen = ::IsWindowVisible(dialog) != FALSE;
      MouseAside(dialog);
      ::Sleep(200);
      SaveScreenshot(dialog, std::wstring(L"online_backup_wrong_password_") + language.name);

      ::SetFocus(::GetDlgItem(dialog, IDC_BACKUP_PASSWORD));
      // One more character is enough to take the message back, without another click on Open.
      TypeText(L"!");
      clearedByTyping = WaitForError(dialog, L"");
      // The icon gets a wait of its own, as it need not vanish in the same moment as the text.
      iconHidden = WaitUntil([&] { return !WarningShown(dialog); }, 3000);
      ClickLeftAt(ControlCentre(dialog, IDC_BACKUP_CANCEL));
    });
    ShowCloudBackup(main_.get());
    ASSERT_TRUE(driver.ran());
    EXPECT_TRUE(emptyIsWrong) << "an empty password is wrong";
    EXPECT_TRUE(wrongShown);
    EXPECT_TRUE(iconShown);
    EXPECT_TRUE(fits);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(clearedByTyping);
    EXPECT_TRUE(iconHidden);
  }
  EXPECT_TRUE(Starts().empty());
}

// With no stored password to compare with, the dialog must not claim that the typed one is wrong.
// It shows a different text, leaves the warning icon hidden and starts nothing.
TEST_F(OnlineBackupTest, ACheckThatCannotBeMadeShowsItsTextWithoutTheWarningIcon) {
  const struct {
    const char* what;
    std::string policy;
  } cases[] = {
      {"account without a password", Policy(true, std::string(R"("account": {"user": "backup@contoso.test"}, )") + kDevices)},
      {"no account", Policy(true, "")},
  };
  for (const Language& language : kLanguages) {
    ResourceLanguage resources(language);
    const std::wstring failed = resources.Text(IDS_BACKUP_CHECK_FAILED);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << Utf8(language.name) << " " << c.what);
      ASSERT_TRUE(policy_.Load(c.policy));
      // icon begins as true, the value the test rejects, so the check below can't pass unless the
      // dialog was really looked at.
      bool shown = false, icon = true, fits = false;
      ModalDriver driver(main_.get(), [&](HWND dialog) {
        EnterPassword(dialog, kPasswordW);
        ClickLeftAt(ControlCentre(dialog, IDC_BACKUP_OPEN));
        shown = WaitForError(dialog, failed);
        icon = WarningShown(dialog);
        fits = TextFits(::GetDlgItem(dialog, IDC_BACKUP_ERROR), true);
        MouseAside(dialog);
        ::Sleep(200);
        SaveScreenshot(dialog, std::wstring(L"online_backup_check_failed_") + language.name);
        ClickLeftAt(ControlCentre(dialog, IDC_BACKUP_CANCEL));
      });
      ShowCloudBackup(main_.get());
      ASSERT_TRUE(driver.ran());
      EXPECT_TRUE(shown);
      EXPECT_FALSE(icon);
      EXPECT_TRUE(fits);
    }
  }
  EXPECT_TRUE(Starts().empty());
}

// Follows the right password through to the started process. -nobackup is expected when the chosen
// device is not this computer, when the service is disabled, and when there is no device to
// choose; in that last case it is the only argument, without account or device.
TEST_F(OnlineBackupTest, TheRightPasswordStartsTheBackupProgramForTheChosenDevice) {
  ResourceLanguage resources(kEnglish);
  const std::vector<std::wstring> thisComputer = {L"-account", L"backup@contoso.test", L"-deviceid", L"1001",
                                                  L"-devicename", L"WS-ACCOUNTING-01"};
  const std::vector<std::wstring> fileServer = {L"-account", L"backup@contoso.test", L"-deviceid", L"1004",
                                                L"-devicename", L"FILESERVER \"main\"", L"-nobackup"};
  std::vector<std::wstring> thisComputerNoBackup = thisComputer;
  thisComputerNoBackup.push_back(L"-nobackup");
  const struct {
    const char* what;
    std::string policy;
    int choose;  // the entry the user picks; -1 keeps the preselection
    int deviceId;
    std::vector<std::wstring> arguments;
  } cases[] = {
      {"this computer", kStandard, -1, 1001, thisComputer},
      {"another device", kStandard, 0, 1004, fileServer},
      {"online backup disabled", Policy(false, std::string(kAccount) + ", " + kDevices), -1, 1001,
       thisComputerNoBackup},
      {"no devices", Policy(true, kAccount), -1, -1, {L"-nobackup"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(policy_.Load(c.policy));
    ::DeleteFileW((program_ + L".log").c_str());
    // A capture for each case keeps the lines of earlier cases out of the exact comparisons below.
    LogCapture log;
    bool closed = false;
    ASSERT_TRUE(DriveDialog(
        main_.get(),
        [&](HWND dialog) {
          // CB_SETCURSEL sends no CBN_SELCHANGE to the dialog, so the choice takes effect only if
          // the dialog reads the list when Open is pressed.
          if (c.choose >= 0) ::SendDlgItemMessageW(dialog, IDC_BACKUP_DEVICES, CB_SETCURSEL, c.choose, 0);
          EnterPassword(dialog, kPasswordW);
          PressKey(VK_RETURN);  // the default button, Open
          closed = WaitUntil([&] { return !::IsWindowVisible(dialog); }, 20000);
        },
        [&] { ShowCloudBackup(main_.get()); }));
    EXPECT_TRUE(closed);
    // The process writes its log some time after the dialog has closed, so the start is waited
    // for. The old log was deleted above, which makes 1 the right count in every case.
    ASSERT_TRUE(WaitUntil([&] { return Starts().size() == 1; }, 10000)) << "the backup program did not start";
    const std::string line = Starts()[0];
    // rfind with position 0 can match only at the start of the line, so this checks for a prefix.
    // It is tested on the raw line because the quotes are lost once the line is split into
    // arguments.
    EXPECT_EQ(line.rfind("\"" + Utf8(program_) + "\"", 0), 0u) << line << ": the program's path is quoted";
    std::vector<std::wstring> expected = {program_};
    expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
    // Compares the arguments after splitting, so a name such as FILESERVER "main" has to come back
    // as one argument with its quotes intact.
    EXPECT_EQ(CommandLineArguments(line), expected) << line;

    const std::string selected = std::to_string(c.deviceId);
    const std::vector<std::string> chosen = {"m_nSelectedDeviceId = " + selected};
    // Without a device (-1) the m_nSelectedDeviceId line is missing, while the line with
    // nCurrentDeviceID is still written and shows -1 as the selected id.
    EXPECT_EQ(log.Messages("m_nSelectedDeviceId"), c.deviceId == -1 ? std::vector<std::string>{} : chosen);
    EXPECT_THAT(log.Messages("nCurrentDeviceID"),
                ElementsAre("nSelectedDeviceId = " + selected + ", nCurrentDeviceID=1001"));
    // The typed password must not turn up in any line logged during the case.
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
  }
  EXPECT_TRUE(Lines(ReadFile(decoy_ + L".log")).empty()) << "nothing but the backup program started";
}

// Two of the ways enter the right password first, so that closing is shown to start nothing even
// when Open would have succeeded.
TEST_F(OnlineBackupTest, EscapeCancelAndTheCloseButtonCloseWithoutAStart) {
  ResourceLanguage resources(kEnglish);
  ASSERT_TRUE(policy_.Load(kStandard));
  const std::vector<std::function<void(HWND)>> ways = {
      [](HWND dialog) {
        EnterPassword(dialog, kPasswordW);
        PressKey(VK_ESCAPE);
      },
      [](HWND dialog) {
        EnterPassword(dialog, kPasswordW);
        ClickLeftAt(ControlCentre(dialog, IDC_BACKUP_CANCEL));
      },
      [](HWND dialog) { ClickLeftAt(ControlCentre(dialog, IDC_SKIN_CLOSE)); },
  };
  for (size_t way = 0; way < ways.size(); ++way) {
    SCOPED_TRACE(way);
    LogCapture log;
    bool closed = false;
    ASSERT_TRUE(DriveDialog(
        main_.get(),
        [&](HWND dialog) {
          ways[way](dialog);
          closed = WaitUntil([&] { return !::IsWindowVisible(dialog); }, 3000);
        },
        [&] { ShowCloudBackup(main_.get()); }));
    EXPECT_TRUE(closed);
    // Each way of closing must leave the same two lines in this order.
    EXPECT_THAT(log.Messages("DlgOpenOnlineBackup"),
                ElementsAre("CloseDlgOpenOnlineBackup pointer is invalid!!!!!!!!!!", "Closing DlgOpenOnlineBackup!!!!"));
  }
  ::Sleep(500);
  // The half second before this check gives a program started by mistake the time to write its
  // log.
  EXPECT_TRUE(Starts().empty());
}

// Runs the command three times: to start the program, to be refused while it runs, and to get the
// dialog again after it has ended.
TEST_F(OnlineBackupTest, WhileTheBackupProgramStillRunsTheMenuCommandSaysSo) {
  ResourceLanguage resources(kEnglish);
  ASSERT_TRUE(policy_.Load(kStandard));
  // The hold file keeps the started program running, so it has to be there before the start.
  ASSERT_TRUE(WriteFile(program_ + L".hold", ""));
  ModalDriver start(main_.get(), [&](HWND dialog) {
    EnterPassword(dialog, kPasswordW);
    PressKey(VK_RETURN);
    // Waits for the window to be destroyed, not just hidden, so the next driver can't meet this
    // dialog again.
    WaitUntil([&] { return !::IsWindow(dialog); }, 20000);
  });
  ShowCloudBackup(main_.get());
  ASSERT_TRUE(start.ran());
  // The refusal can be tested only once the program is known to be running.
  ASSERT_TRUE(WaitUntil([&] { return Starts().size() == 1; }, 10000));

  std::wstring message;
  // Starts as true so that a driver that never looked would fail the check below.
  bool isBackupDialog = true;
  // The refusal is a dialog of the same owner, so it is driven in the same way. The missing device
  // list tells it apart from the backup dialog.
  ModalDriver refused(main_.get(), [&](HWND dialog) {
    message = ControlText(dialog, IDC_MESSAGE_TEXT);
    isBackupDialog = ::GetDlgItem(dialog, IDC_BACKUP_DEVICES) != nullptr;
    ClickLeftAt(ControlCentre(dialog, IDC_MESSAGE_OK));
  });
  ShowCloudBackup(main_.get());
  ASSERT_TRUE(refused.ran());
  EXPECT_EQ(message, resources.Text(IDS_BACKUP_ALREADY_OPEN));
  EXPECT_FALSE(isBackupDialog);

  // Once it has ended, the dialog opens again.
  ::DeleteFileW((program_ + L".hold").c_str());
  ::Sleep(500);
  bool backupDialogAgain = false;
  ModalDriver again(main_.get(), [&](HWND dialog) {
    backupDialogAgain = ::GetDlgItem(dialog, IDC_BACKUP_DEVICES) != nullptr;
    PressKey(VK_ESCAPE);
  });
  ShowCloudBackup(main_.get());
  ASSERT_TRUE(again.ran());
  EXPECT_TRUE(backupDialogAgain);
}

// Covers two closes that don't come from the dialog's own buttons. Both run on the owner's thread,
// which is inside the modal loop of the open dialog at that time and takes the work as a sent
// message.
TEST_F(OnlineBackupTest, ClosedFromOutsideWhileOpenItEndsWithoutAStart) {
  ResourceLanguage resources(kEnglish);
  ASSERT_TRUE(policy_.Load(kStandard));
  // The close the tray does at exit, and the menu command again while the
  // dialog shows (which closes the open one before showing a new one).
  bool endedByClose = false;
  ASSERT_TRUE(DriveDialog(
      main_.get(),
      [&](HWND dialog) {
        EnterPassword(dialog, kPasswordW);
        // The driver's thread is not the one that owns the dialog, so the close is handed over to
        // the owner's thread. The call returns once the close function has.
        main_.RunOnItsThread([] { CloseOnlineBackupDialog(true); });
        endedByClose = WaitUntil([&] { return !::IsWindowVisible(dialog); }, 3000);
      },
      [&] { ShowCloudBackup(main_.get()); }));
  EXPECT_TRUE(endedByClose);

  size_t dialogsInSecond = 0;
  bool firstGone = false;
  ModalDriver reopened(main_.get(), [&](HWND first) {
    // This call needs a thread of its own: it does not return until the second dialog has closed,
    // and the driver's thread must stay free to find that dialog and close it.
    std::thread menu([&] { main_.RunOnItsThread([&] { ShowCloudBackup(main_.get()); }); });
    HWND second = nullptr;
    WaitUntil([&] {
      for (HWND dialog : OwnedDialogs(main_.get())) {
        // Any visible owned dialog other than the first one must be the new one.
        if (dialog != first) second = dialog;
      }
      return second != nullptr;
    }, 10000);
    firstGone = !::IsWindowVisible(first);
    // A count of 1 means the first dialog was gone by the time the second one showed, so the two
    // never stand side by side here.
    dialogsInSecond = OwnedDialogs(main_.get()).size();
    ::Sleep(200);
    // Posted, not sent, so the driver does not wait for the dialog to handle it. IDCANCEL ends the
    // dialog as its Cancel button would.
    for (HWND dialog : OwnedDialogs(main_.get())) ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    // Comes after the cancel, because the menu thread ends only when the second dialog has closed.
    // Joining here also keeps the captured locals alive for as long as that thread uses them.
    menu.join();
  });
  ShowCloudBackup(main_.get());
  ASSERT_TRUE(reopened.ran());
  EXPECT_TRUE(firstGone);
  EXPECT_EQ(dialogsInSecond, 1u);
  ::Sleep(500);
  EXPECT_TRUE(Starts().empty());
}

}  // namespace
