/*
 * Checks the plan for the tray's menu as plain data, without opening a menu. Each test fills in a
 * MenuFacts, passes it to PlanTrayMenu and looks at the submenu number, the insertions and the
 * separator flag of the result. The tests set just the facts they are about and rely on the others
 * starting as false.
 */
#include "tray/core/menu_plan.h"

#include "tray/core/tray_commands.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace engb::tray;

// Picks the insertions placed in front of the given command and keeps their order in the plan, so
// comparing the result checks order as well as content. Empty when nothing goes there.
std::vector<unsigned> Commands(const MenuPlan& plan, unsigned before) {
  std::vector<unsigned> commands;
  for (const MenuInsertion& item : plan.insertions)
    if (item.before == before) commands.push_back(item.command);
  return commands;
}

TEST(MenuPlan, SubmenuFollowsTheInstalledServices) {
  struct Case {
    bool antivirus;
    bool second;
    int submenu;
  };
  // The antivirus counts 1 and the second service 2, so the four combinations give 0 to 3.
  for (const Case& c : {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 2}, Case{true, true, 3}}) {
    MenuFacts facts;
    facts.antivirus = c.antivirus;
    facts.secondService = c.second;
    const MenuPlan plan = PlanTrayMenu(facts);
    EXPECT_EQ(plan.submenu, c.submenu);
    EXPECT_TRUE(plan.insertions.empty());
    EXPECT_FALSE(plan.separatorBeforeAbout);
  }
}

TEST(MenuPlan, ServiceItemsGoInFrontOfTheLicenceAgreementInOrder) {
  MenuFacts facts;
  facts.supportInformation = facts.remoteSupport = facts.onlineBackup = true;
  const MenuPlan plan = PlanTrayMenu(facts);
  EXPECT_EQ(Commands(plan, kCmdLicenceAgreement),
            (std::vector<unsigned>{kCmdSupportInformation, kCmdRemoteControl, kCmdCloudBackup}));
  EXPECT_TRUE(Commands(plan, kCmdAbout).empty());
  EXPECT_FALSE(plan.separatorBeforeAbout);

  // The same facts with two switched off: the remaining item keeps its place in front of the
  // licence agreement.
  facts.supportInformation = facts.onlineBackup = false;
  EXPECT_EQ(Commands(PlanTrayMenu(facts), kCmdLicenceAgreement), (std::vector<unsigned>{kCmdRemoteControl}));
}

TEST(MenuPlan, CtrlAndTheNetworkItemGoInFrontOfAboutWithASeparator) {
  struct Case {
    bool ctrl;
    bool networkNotInUse;
    std::vector<unsigned> items;
  };
  const Case cases[] = {
      {false, false, {}},
      {true, false, {kCmdReauthenticate, kCmdClearCache, kCmdShowLog, kCmdDeviceDetection}},
      {false, true, {kCmdUseCurrentNetwork}},
      {true, true, {kCmdReauthenticate, kCmdClearCache, kCmdShowLog, kCmdDeviceDetection, kCmdUseCurrentNetwork}},
  };
  for (const Case& c : cases) {
    MenuFacts facts;
    facts.ctrlHeld = c.ctrl;
    facts.networkNotInUse = c.networkNotInUse;
    const MenuPlan plan = PlanTrayMenu(facts);
    EXPECT_EQ(Commands(plan, kCmdAbout), c.items);
    // The separator appears exactly when something was put in front of About; an empty group gets
    // none.
    EXPECT_EQ(plan.separatorBeforeAbout, !c.items.empty());
  }
}

// Switches on everything that inserts an item and compares the whole list by position. The numbers
// are written out instead of using the command constants, so a changed constant fails here.
TEST(MenuPlan, InsertedItemsCarryTheirStringsAndEnglishFallbacks) {
  MenuFacts facts;
  facts.supportInformation = facts.remoteSupport = facts.onlineBackup = facts.ctrlHeld = facts.networkNotInUse = true;
  struct Expected {
    unsigned command;
    unsigned stringId;
    const wchar_t* text;
  };
  const Expected expected[] = {
      {1132, 321, L"Support Information..."}, {1131, 310, L"Open ZELTO Remote Control..."},
      {1133, 324, L"Open Cloud Backup..."},    {1128, 299, L"Reauthenticate"},
      {1129, 300, L"Clear Cache"},             {1124, 244, L"Log..."},
      {1127, 295, L"Perform Device Detection"}, {1130, 301, L"Use Current Network"},
  };
  const MenuPlan plan = PlanTrayMenu(facts);
  // Must stop the test on a mismatch, because the loop below uses the plan's index on the expected
  // array and would read past its end if the plan were longer.
  ASSERT_EQ(plan.insertions.size(), std::size(expected));
  for (size_t i = 0; i < plan.insertions.size(); ++i) {
    EXPECT_EQ(plan.insertions[i].command, expected[i].command);
    EXPECT_EQ(plan.insertions[i].stringId, expected[i].stringId);
    EXPECT_STREQ(plan.insertions[i].fallbackText, expected[i].text);
  }
}

}  // namespace
