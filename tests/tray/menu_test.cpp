// The product menu as the user gets it: the tray icon and the pipe layer run
// in this process against a staged installation and cmsim, the icon is
// right-clicked, and the items are read back from the open popup while it
// shows.
#include "common/localized_resources.h"
#include "common/resource_module.h"
#include "tests/support/cmsim_pipes.h"
#include "tests/tray/tray_install.h"
#include "tray/tray_icon.h"
#include "tray/tray_ipc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engb::test {
namespace {

// The items of the tray menu by their command ids; 0 is a separator.
constexpr UINT kSeparator = 0;
// These values must equal the ids the program gives its items, because the expected lists are
// compared with the popup number by number.
constexpr UINT kOpenAntivirus = 40003;
constexpr UINT kManagementPortal = 32775;
constexpr UINT kLicence = 40002;
constexpr UINT kAbout = 104;
constexpr UINT kExit = 105;
constexpr UINT kShowLog = 1124;
constexpr UINT kDeviceDetection = 1127;
constexpr UINT kReauthenticate = 1128;
constexpr UINT kClearCache = 1129;
constexpr UINT kUseCurrentNetwork = 1130;
constexpr UINT kRemoteControl = 1131;
constexpr UINT kSupportInformation = 1132;
constexpr UINT kCloudBackup = 1133;

// A copy taken while the popup is open, so the tests can look at it after the menu has closed.
struct ShownItem {
  UINT id = 0;
  bool isDefault = false;
  std::wstring text;
};

// A timer callback takes no context of its own, so OpenMenu hands over its list through this
// pointer, which is set only while OpenMenu runs.
std::vector<ShownItem>* g_shown = nullptr;
int g_ticks = 0;

// Runs in the menu's modal loop: reads the open popup's items and closes it.
void CALLBACK ReadOpenMenu(HWND, UINT, UINT_PTR timer, DWORD) {
  const HWND popup = ::FindWindowW(L"#32768", nullptr);
  // Only ticks without a visible popup are counted. The first 49 return and wait for the next; the
  // 50th, after about 2.5 seconds, goes on. If there is no popup then, the menu handle is null,
  // nothing is read, and OpenMenu returns an empty list instead of waiting forever.
  if ((popup == nullptr || !::IsWindowVisible(popup)) && ++g_ticks < 50) return;
  const auto menu = reinterpret_cast<HMENU>(::SendMessageW(popup, MN_GETHMENU, 0, 0));
  for (int i = 0; menu != nullptr && i < ::GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = L"";
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
    info.dwTypeData = text;
    // Set anew for each item, because the call overwrites it with the length of the text it found.
    info.cch = 128;
    ::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
    ShownItem item;
    // A separator is reported as 0 whatever id it carries, so that expected lists can name it.
    item.id = (info.fType & MFT_SEPARATOR) != 0 ? kSeparator : info.wID;
    item.isDefault = (info.fState & MFS_DEFAULT) != 0;
    item.text = text;
    g_shown->push_back(item);
  }
  ::KillTimer(nullptr, timer);
  ::EndMenu();
}

std::vector<UINT> Ids(const std::vector<ShownItem>& items) {
  std::vector<UINT> ids;
  for (const ShownItem& item : items) ids.push_back(item.id);
  return ids;
}

// The key stays down across menus until it is released by a call with false; TearDown makes that
// call for every test.
void HoldCtrl(bool down) {
  INPUT key{};
  key.type = INPUT_KEYBOARD;
  key.ki.wVk = VK_CONTROL;
  key.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  ::SendInput(1, &key, sizeof key);
  // Sent input takes effect with a delay. Waiting for the key state to follow keeps the next menu
  // from being built with the old one.
  const ULONGLONG end = ::GetTickCount64() + 5000;
  while (((::GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0) != down && ::GetTickCount64() < end) ::Sleep(10);
}

// Policy({1, 4}, false) gives a "services" array with the ids 1 and 4, both installed and enabled.
// Without support information its field is left out, not set to false.
std::string Policy(const std::vector<int>& services, bool supportInformation) {
  std::string json = R"({"this_device": 1, "devices": [{"id": 1, "host_name": "WS-MENU"}], "services": [)";
  for (size_t i = 0; i < services.size(); ++i) {
    if (i != 0) json += ", ";
    json += R"({"id": )" + std::to_string(services[i]) + R"(, "name": "S", "installed": true, "enabled": true})";
  }
  json += "]";
  if (supportInformation) json += R"(, "support_display_available": true)";
  return json + "}";
}

class TrayMenuTest : public ::testing::Test {
 protected:
  // The order matters: the pipe layer and the icon both need the owner window, and cmsim is up
  // before the pipe layer starts. TearDown takes the icon, the pipe layer and the window down in
  // reverse.
  void SetUp() override {
    wchar_t path[MAX_PATH] = L"";
    SetResourceModule(LoadLocalizedResources(path));
    ASSERT_NE(GetResourceModule(), nullptr);
    owner_ = ::CreateWindowExW(0, L"STATIC", L"menu owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    ASSERT_TRUE(cmsim_.Start());
    ASSERT_TRUE(InitTrayIpc(owner_));
    ASSERT_TRUE(icon_.CreateTrayIcon(owner_));
  }
  // Also runs when an assertion in SetUp has failed, hence the null check on the window. Ctrl goes
  // up first, as a held key would reach into the next test.
  void TearDown() override {
    HoldCtrl(false);
    icon_.Destroy();
    ShutdownTrayIpc();
    if (owner_ != nullptr) ::DestroyWindow(owner_);
    FreeResourceModule();
  }

  // Right-clicks the icon (the shell's notification, as the main window
  // passes it on) and reads what the popup shows.
  std::vector<ShownItem> OpenMenu() {
    std::vector<ShownItem> shown;
    g_shown = &shown;
    g_ticks = 0;
    // Must be set before the click: the call below stays in the menu's modal loop until the menu
    // closes, and only this timer reads and closes it from within.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, ReadOpenMenu);
    const LRESULT handled = icon_.HandleTrayNotification(CSystemTray::kIconId, WM_RBUTTONUP);
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(handled, 1);
    g_shown = nullptr;
    return shown;
  }

  // Declared first and so destroyed last: the staged installation outlives cmsim and the icon.
  TrayInstall install_{L"tray-menu"};
  CmsimPipes cmsim_;
  HWND owner_ = nullptr;
  CTrayIcon icon_;
};

TEST_F(TrayMenuTest, ItemsFollowTheServicesTheCtrlKeyAndTheNetwork) {
  struct Services {
    const char* name;
    std::vector<int> ids;
    bool antivirusUi;
    std::vector<UINT> head;  // the submenu's own items in front of the licence agreement
  };
  // The antivirus item needs both service 1 and its program. Services 2 and 12 add no id to the
  // list; they change a text, which SecondServiceMenusNameTheSecurityConsole checks.
  const Services table[] = {
      {"neither", {}, false, {kManagementPortal}},
      {"antivirus only", {1}, true, {kOpenAntivirus, kManagementPortal}},
      {"antivirus without its program", {1}, false, {kManagementPortal}},
      {"second service only", {2}, false, {kManagementPortal}},
      {"both", {1, 2}, true, {kOpenAntivirus, kManagementPortal}},
      {"12 instead of 2", {12}, false, {kManagementPortal}},
  };
  for (const Services& services : table) {
    ASSERT_TRUE(install_.policy().Load(Policy(services.ids, false)));
    install_.SetAntivirusUi(services.antivirusUi);
    for (const bool ctrl : {false, true}) {
      for (const bool networkNotInUse : {false, true}) {
        SCOPED_TRACE(std::string(services.name) + (ctrl ? ", Ctrl held" : "") +
                     (networkNotInUse ? ", network not in use" : ""));
        ASSERT_EQ(cmsim_.Command(networkNotInUse ? L"network not-in-use" : L"network in-use").exitCode, 0u);
        HoldCtrl(ctrl);
        // Built in menu order. For "both" with Ctrl held and the network not in use this gives
        // 40003, 32775, 0, 40002, 0, 1128, 1129, 1124, 1127, 1130, 0, 104, 105; without either
        // condition the part from 1128 to the 0 after 1130 drops out.
        std::vector<UINT> expected = services.head;
        expected.insert(expected.end(), {kSeparator, kLicence, kSeparator});
        if (ctrl) expected.insert(expected.end(), {kReauthenticate, kClearCache, kShowLog, kDeviceDetection});
        if (networkNotInUse) expected.push_back(kUseCurrentNetwork);
        // One separator closes the Ctrl items and the network item together. With neither there is
        // none, or two separators would stand side by side.
        if (ctrl || networkNotInUse) expected.push_back(kSeparator);
        expected.insert(expected.end(), {kAbout, kExit});

        const std::vector<ShownItem> shown = OpenMenu();
        EXPECT_EQ(Ids(shown), expected);
        // Stops the test here on an empty list, which has no first item to look at.
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(shown[0].isDefault) << "the first item is the default";
      }
    }
  }
}

TEST_F(TrayMenuTest, SecondServiceMenusNameTheSecurityConsole) {
  for (const std::vector<int>& services : {std::vector<int>{2}, std::vector<int>{12}, std::vector<int>{1, 2}}) {
    ASSERT_TRUE(install_.policy().Load(Policy(services, false)));
    install_.SetAntivirusUi(true);
    const std::vector<ShownItem> shown = OpenMenu();
    bool found = false;
    // The ampersand marks the access key and is part of the text as it is read back.
    for (const ShownItem& item : shown) found = found || item.text == L"Open &Security Console...";
    EXPECT_TRUE(found) << "services " << services.size();
  }
}

TEST_F(TrayMenuTest, ServiceItemsGoInFrontOfTheLicenceAgreementWithTheirTexts) {
  const std::wstring backupUi = install_.staged().Path(L"BackupUI.exe");
  install_.staged().Set(L"OnlineBackupUIExe", backupUi);
  // The backup item depends on a file at the configured path, so a copied program serves as the
  // backup UI.
  ASSERT_TRUE(::CopyFileW((BinDir() + L"startrecorder.exe").c_str(), backupUi.c_str(), FALSE));
  ASSERT_TRUE(install_.policy().Load(Policy({1, 4, 9}, true)));
  install_.SetAntivirusUi(true);
  HoldCtrl(true);

  const std::vector<ShownItem> shown = OpenMenu();
  ::DeleteFileW(backupUi.c_str());
  // The three service items follow the first separator and stand directly in front of the licence
  // agreement, with no separator in between.
  EXPECT_EQ(Ids(shown), (std::vector<UINT>{kOpenAntivirus, kManagementPortal, kSeparator, kSupportInformation,
                                           kRemoteControl, kCloudBackup, kLicence, kSeparator, kReauthenticate,
                                           kClearCache, kShowLog, kDeviceDetection, kSeparator, kAbout, kExit}));
  std::vector<std::wstring> texts;
  for (const ShownItem& item : shown) texts.push_back(item.text);
  // Guards the fixed positions below, which count separators too: 3 to 5 are the service items, 8
  // and 11 the first and last of the Ctrl items.
  ASSERT_EQ(texts.size(), 15u);
  EXPECT_EQ(texts[3], L"Support Information...");
  EXPECT_EQ(texts[4], L"Open ZELTO Remote Control...");
  EXPECT_EQ(texts[5], L"Open Cloud Backup...");
  EXPECT_EQ(texts[8], L"Reauthenticate");
  EXPECT_EQ(texts[11], L"Perform Device Detection");

  // Without its program the backup service offers no item.
  const std::vector<ShownItem> withoutBackupUi = OpenMenu();
  for (const ShownItem& item : withoutBackupUi) EXPECT_NE(item.id, kCloudBackup);
}

TEST_F(TrayMenuTest, WithoutTheClientManagerTheNetworkCountsAsInUse) {
  ASSERT_TRUE(install_.policy().Load(Policy({}, false)));
  // Shows the network item first, so that its absence after the stop can only come from the
  // missing client manager.
  ASSERT_EQ(cmsim_.Command(L"network not-in-use").exitCode, 0u);
  EXPECT_EQ(Ids(OpenMenu()), (std::vector<UINT>{kManagementPortal, kSeparator, kLicence, kSeparator,
                                                 kUseCurrentNetwork, kSeparator, kAbout, kExit}));

  cmsim_.Stop();
  // The last state reported is not kept: the network item and its separator disappear, and the
  // list shrinks from 8 entries to 6.
  EXPECT_EQ(Ids(OpenMenu()), (std::vector<UINT>{kManagementPortal, kSeparator, kLicence, kSeparator, kAbout, kExit}));
}

}  // namespace
}  // namespace engb::test
