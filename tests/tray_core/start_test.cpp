#include "tray/core/browser_command.h"
#include "tray/core/command_line.h"
#include "tray/core/tooltip_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engb::tray::ParseCommandLine;
using engb::tray::StartMode;

TEST(CommandLine, SubstringsChooseTheMode) {
  struct Case {
    const wchar_t* line;
    StartMode mode;
    bool open;
    bool help;
  };
  const Case cases[] = {
      {L"\"C:\\Program Files (x86)\\Deskwatch.exe\"", StartMode::Tray, false, false},
      {L"Deskwatch.exe desktop_icon", StartMode::DesktopIcon, false, false},
      {L"Deskwatch.exe desktop_icon open", StartMode::DesktopIcon, true, false},
      {L"Deskwatch.exe desktop_icon open help", StartMode::DesktopIcon, true, true},
      {L"Deskwatch.exe /help/desktop_icon", StartMode::DesktopIcon, false, true},  // separators do not matter
      {L"Deskwatch.exe xdesktop_iconx", StartMode::DesktopIcon, false, false},
      {L"Deskwatch.exe DESKTOP_ICON open", StartMode::Tray, false, false},  // case-sensitive
      {L"Deskwatch.exe hide_zelto_tray_icon", StartMode::HideZeltoTrayIcon, false, false},
      // "desktop_icon" is looked for first.
      {L"Deskwatch.exe hide_zelto_tray_icon desktop_icon help", StartMode::DesktopIcon, false, true},
      // "open" and "help" alone mean nothing.
      {L"Deskwatch.exe open help", StartMode::Tray, false, false},
  };
  for (const Case& c : cases) {
    const auto request = ParseCommandLine(c.line);
    EXPECT_EQ(request.mode, c.mode) << std::wstring(c.line).size();
    EXPECT_EQ(request.open, c.open);
    EXPECT_EQ(request.help, c.help);
  }
}

TEST(BrowserCommand, ProgramPathIsCutAfterTheLastExe) {
  struct Case {
    const wchar_t* command;
    const wchar_t* path;
  };
  const Case cases[] = {
      {L"\"c:\\program files\\browser\\browser.exe\" -osint -url \"%1\"", L"c:\\program files\\browser\\browser.exe"},
      {L"c:\\browser\\browser.exe %1", L"c:\\browser\\browser.exe"},
      // the last ".exe" counts, even inside the arguments
      {L"\"c:\\a.exe\\b\\run.exe\" --single-argument %1.exe", L"c:\\a.exe\\b\\run.exe\" --single-argument %1.exe"},
      {L"\"c:\\tools\\open-url.cmd\" %1", L"c:\\tools\\open-url.cmd\" %1"},  // no ".exe": kept whole
      {L"\"\"c:\\x.exe\"", L"\"c:\\x.exe"},  // only one leading quote is dropped
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(engb::tray::BrowserPathFromCommand(c.command), c.path);
}

TEST(TooltipText, BrandNamesAreCutToSixtyThreeUnitsAtACharacterBoundary) {
  const std::u16string short_name = u"Quenvar Business AeroLume";
  EXPECT_EQ(engb::tray::TooltipText(short_name), short_name);

  const std::u16string exact(63, u'x');
  EXPECT_EQ(engb::tray::TooltipText(exact), exact);

  const std::u16string long_name(80, u'y');
  EXPECT_EQ(engb::tray::TooltipText(long_name), std::u16string(63, u'y'));

  // A character outside the basic plane (two units) at units 63 and 64 does
  // not fit: the name ends before it, never with half of it.
  std::u16string split(62, u'z');
  split += u"\U0001F512";
  split += u"tail";
  EXPECT_EQ(engb::tray::TooltipText(split), std::u16string(62, u'z'));

  // The same character at units 62 and 63 fits whole.
  std::u16string whole(61, u'z');
  whole += u"\U0001F512";
  whole += u"tail";
  EXPECT_EQ(engb::tray::TooltipText(whole), whole.substr(0, 63));
}

}  // namespace
