// The localized resource libraries as built: every string the programs load
// is in every language, the strings with inserts format, and each library
// carries the language its folder names and the dialogs and icon of the
// tray's prompts.
#include "common/formatted_string.h"
#include "common/outside/uitext.h"
#include "common/win/unique_handle.h"
#include "tests/support/win_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engb;
using namespace engb::test;
using testing::HasSubstr;
using testing::Not;

namespace {

// file is appended to BinDir() as it stands, so BinDir() has to end with a separator.
struct Library {
  const wchar_t* file;  // below the build's bin folder
  LANGID language;      // of its string tables
};

// The order matters: the test of the English menu texts takes the neutral library as entry 0 and
// the English one as entry 1. The other tests loop over the whole table, so a new language is
// covered once it is added at the end.
const Library kLibraries[] = {
    {L"resources\\Uitext.dll", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)},
    {L"resources\\en-US\\Uitext.dll.mui", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)},
    {L"resources\\de-DE\\Uitext.dll.mui", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)},
};

// Strings shown as they are.
const UINT kPlainStrings[] = {
    IDS_NOTICE_INSTALLED,      IDS_NOTICE_UPDATED,         IDS_NOTICE_SETTINGS_CHANGED, IDS_BACKUP_CHECK_FAILED,
    IDS_BACKUP_WRONG_PASSWORD, IDS_BACKUP_THIS_COMPUTER,   IDS_BACKUP_ALREADY_OPEN,     IDS_MESSAGE_OK,
    IDS_SESSIONS_NAME,         IDS_SESSIONS_CONNECTED,     IDS_SESSIONS_DURATION,       IDS_MENU_LOG,
    IDS_MENU_DEVICE_DETECTION, IDS_MENU_REAUTHENTICATE,    IDS_MENU_CLEAR_CACHE,        IDS_MENU_USE_CURRENT_NETWORK,
    IDS_MENU_REMOTE_CONTROL,   IDS_MENU_SUPPORT_INFORMATION, IDS_MENU_CLOUD_BACKUP,
};

// The library is mapped for its resources only, so none of its code runs. The handle is empty when
// loading fails, and the tests assert it before reading anything.
unique_hmodule Open(const Library& library) {
  return unique_hmodule(::LoadLibraryExW((BinDir() + library.file).c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

// languages carries the address of the caller's vector through the LONG_PTR parameter of the
// enumeration. Returning TRUE keeps the enumeration going, so a second language would be collected
// too instead of being missed.
BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages) {
  reinterpret_cast<std::vector<LANGID>*>(languages)->push_back(language);
  return TRUE;
}

// LoadStringW returns 0 for an id that is not there, so a missing string comes back empty, just
// like one without text. A string longer than 2047 characters would be cut.
std::wstring Load(HMODULE module, UINT id) {
  wchar_t text[2048] = L"";
  const int n = ::LoadStringW(module, id, text, 2048);
  return std::wstring(text, n > 0 ? n : 0);
}

TEST(UitextLibraries, EveryPlainStringIsThere) {
  for (const auto& library : kLibraries) {
    SCOPED_TRACE(Utf8(library.file));
    unique_hmodule module = Open(library);
    ASSERT_TRUE(module) << ::GetLastError();
    for (UINT id : kPlainStrings) {
      SCOPED_TRACE(id);
      const std::string text = Utf8(Load(module.get(), id));
      EXPECT_FALSE(text.empty());
      EXPECT_THAT(text, Not(HasSubstr("%"))) << "an insert marker in a string that is never formatted";
    }
  }
}

// Formatting runs against the real texts, so a translation that drops an insert fails here. The
// three prompts of the inner loop take the same two inserts, a name and a number. The remote
// consent text takes a third, the message, and is checked apart.
TEST(UitextLibraries, StringsWithInsertsFormat) {
  for (const auto& library : kLibraries) {
    SCOPED_TRACE(Utf8(library.file));
    unique_hmodule module = Open(library);
    ASSERT_TRUE(module) << ::GetLastError();
    for (UINT id : {IDS_RESTART_PROMPT, IDS_SHUTDOWN_PROMPT, IDS_UPGRADE_PROMPT}) {
      SCOPED_TRACE(id);
      wchar_t text[2048] = L"";
      ASSERT_TRUE(LoadFormattedString(text, 2048, module.get(), id, L"Brand Name", 60));
      const std::string formatted = Utf8(text);
      EXPECT_THAT(formatted, HasSubstr("Brand Name"));
      // The blanks are part of the check: the number has to stand as a word of its own in each
      // language, so a translation that puts it right beside a bracket or a full stop fails.
      EXPECT_THAT(formatted, HasSubstr(" 60 "));
      EXPECT_THAT(formatted, Not(HasSubstr("[97")));
    }
    wchar_t text[2048] = L"";
    ASSERT_TRUE(LoadFormattedString(text, 2048, module.get(), IDS_REMOTE_CONSENT, L"Support Desk", 45,
                                    L"Please allow the session."));
    const std::string formatted = Utf8(text);
    EXPECT_THAT(formatted, HasSubstr("Support Desk"));
    EXPECT_THAT(formatted, HasSubstr(" 45 "));
    EXPECT_THAT(formatted, HasSubstr("Please allow the session."));
  }
}

// Resource type 6 is RT_STRING. Strings are stored in blocks of 16, so the language is read from a
// block and not from a single string. Only the block holding IDS_MENU_CLEAR_CACHE is looked at.
TEST(UitextLibraries, EachCarriesItsLanguage) {
  for (const auto& library : kLibraries) {
    SCOPED_TRACE(Utf8(library.file));
    unique_hmodule module = Open(library);
    ASSERT_TRUE(module) << ::GetLastError();
    // String id 300 lives in string block 300 / 16 + 1.
    std::vector<LANGID> languages;
    ::EnumResourceLanguagesW(module.get(), MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(IDS_MENU_CLEAR_CACHE / 16 + 1),
                             AddLanguage, reinterpret_cast<LONG_PTR>(&languages));
    // Comparing with a list of exactly one entry catches three cases at once: a missing block
    // gives an empty list, a wrong language another value, and an extra language a second entry.
    EXPECT_EQ(languages, std::vector<LANGID>{library.language});
  }
}

// The neutral library has to hold the same English texts as the en-US one, so both are compared
// with one table. A change to one of these texts must be made in both libraries and here.
TEST(UitextLibraries, EnglishMenuTextsMatchTheTraysOwnFallbacks) {
  const struct {
    UINT id;
    const char* text;
  } cases[] = {
      {IDS_MENU_SUPPORT_INFORMATION, "Support Information..."}, {IDS_MENU_REMOTE_CONTROL, "Open ZELTO Remote Control..."},
      {IDS_MENU_CLOUD_BACKUP, "Open Cloud Backup..."},           {IDS_MENU_REAUTHENTICATE, "Reauthenticate"},
      {IDS_MENU_CLEAR_CACHE, "Clear Cache"},                     {IDS_MENU_LOG, "Log..."},
      {IDS_MENU_DEVICE_DETECTION, "Perform Device Detection"},   {IDS_MENU_USE_CURRENT_NETWORK, "Use Current Network"},
      {IDS_SESSIONS_NAME, "Name"},                               {IDS_SESSIONS_CONNECTED, "Connected"},
      {IDS_SESSIONS_DURATION, "Duration"},
  };
  unique_hmodule neutral = Open(kLibraries[0]);
  unique_hmodule english = Open(kLibraries[1]);
  // Both handles must be valid before Load is called: with a null module LoadStringW would search
  // the test program itself, and the failures would point at the strings instead of the library.
  ASSERT_TRUE(neutral && english);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Utf8(Load(english.get(), c.id)), c.text);
    EXPECT_EQ(Utf8(Load(neutral.get(), c.id)), c.text);
  }
}

TEST(UitextLibraries, EveryLibraryHasTheCountdownAboutAndOnlineBackupDialogsAndTheWarningIcon) {
  for (const auto& library : kLibraries) {
    SCOPED_TRACE(Utf8(library.file));
    unique_hmodule module = Open(library);
    ASSERT_TRUE(module);
    for (UINT id : {IDD_UPGRADE_PROMPT, IDD_RESTART_PROMPT, IDD_ONLINE_BACKUP, IDD_ABOUT}) {
      // This only shows that a dialog template with the id exists. Its controls and layout are not
      // looked at.
      EXPECT_NE(::FindResourceW(module.get(), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5) /* RT_DIALOG */), nullptr)
          << id;
    }
    // The icon is really loaded, at 16 x 16 pixels, not just found. Without LR_SHARED among the
    // flags the caller owns it, so unique_hicon has to destroy it.
    unique_hicon warning(static_cast<HICON>(
        ::LoadImageW(module.get(), MAKEINTRESOURCEW(IDI_BACKUP_WARNING), IMAGE_ICON, 16, 16, 0)));
    EXPECT_TRUE(warning) << "icon " << IDI_BACKUP_WARNING;
  }
}

}  // namespace
