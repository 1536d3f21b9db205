/*
 * Loads Engtools.dll and tests it across its binary boundary: the exported function, the holder's
 * memory layout and the positions in the interface tables. The fixture first writes the trusted
 * folders and the journal path to the registry, then loads the library and finds the export.
 * Initialise takes a holder through the required calls, and Check asks the resulting checker about
 * a path, where 0 means trusted. The library writes its operations to a journal of JSON lines,
 * which the tests read back to see what was called and with what result. A test that changes the
 * folders initialises a new holder afterwards.
 */
#include "common/install_locations.h"
#include "common/outside/engtools.h"
#include "common/win/proc_address.h"
#include "outside/corekit/settings.h"
#include "outside/engtools/settings.h"
#include "tests/support/win_test_support.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

using namespace engb::test;

namespace {

// The holder's members, in order, as the service lays them out.
static_assert(offsetof(EngtoolsHolder, component) == 0);
// The offsets follow the pointer size: 0, 4, 8 and 12 in a 32-bit build, 0, 8, 16 and 20 in a
// 64-bit one. The 4 bytes between the last two hold whatever the flag's size, because of
// alignment.
static_assert(offsetof(EngtoolsHolder, checker) == sizeof(void*));
static_assert(offsetof(EngtoolsHolder, initialised) == 2 * sizeof(void*));
static_assert(offsetof(EngtoolsHolder, thirdValue) == 2 * sizeof(void*) + 4);

#if defined(__i386__)
// On 32-bit x86 a thiscall function expects the object in a register. A plain function pointer
// would pass it on the stack, and the operation would work on a wrong object.
#define TABLE_CALL __attribute__((thiscall))
#else
#define TABLE_CALL
#endif

// Calls the operation at a position of an object's interface table, by
// index, so that the positions themselves are under test.
template <typename... Args>
HRESULT CallAt(void* object, int position, Args... args) {
  using Operation = HRESULT(TABLE_CALL*)(void*, Args...);
  // The object begins with a pointer to its table, and the table is an array of function pointers
  // counted from 0.
  void** table = *static_cast<void***>(object);
  // Nothing checks the cast. The argument types are deduced from the call, so each caller must
  // pass exactly the types that the operation at that position takes.
  return reinterpret_cast<Operation>(table[position])(object, args...);
}

constexpr int kInitialize = 4;
constexpr int kGetChecker = 8;
constexpr int kGetThirdValue = 11;
// The same number as kInitialize but in another table: this one indexes the checker's, the others
// the component's.
constexpr int kCheckFile = 4;

class EngtoolsTest : public testing::Test {
 protected:
  // Must stay the first member, because the paths below are built from it and members are
  // initialised in the order of declaration. Destruction runs backwards, so the library is
  // released before the settings and the folder.
  TempDir dir;
  const std::wstring av = dir.path() + L"Quenvar Antivirus\\";
  const std::wstring av86 = dir.path() + L"Quenvar Antivirus (x86)\\";
  const std::wstring journal = dir.File(L"engtools.jsonl");
  ScopedHklmValues settings;
  engb::unique_hmodule library;
  GetObjectInstanceFn getObjectInstance = nullptr;

  void SetUp() override {
    // Tests start without this value, which leaves the component available; the one that needs it
    // off sets it itself.
    DeleteHklmValue32(GetProductRegistryKey(), engtools::kAvailable);
    Set(corekit::kAvFolder, av);
    Set(corekit::kAvFolderX86, av86);
    Set(engtools::kJournal, journal);
    settings.Set(engb::kInstallRecordKey, engb::kValueProgramFilesSubfolder,
                                                         L"\\engb-test\\engtools\\");
    // Loaded only after the settings are written, so the library finds the test's values whenever
    // it reads them.
    library.reset(::LoadLibraryW((BinDir() + kEngtoolsLibraryName).c_str()));
    ASSERT_TRUE(library) << "Engtools.dll, error " << ::GetLastError();
    getObjectInstance = engb::GetProc<GetObjectInstanceFn>(library.get(), kGetObjectInstanceExport);
    ASSERT_NE(getObjectInstance, nullptr);
  }

  void Set(const wchar_t* name, const std::wstring& value) {
    settings.Set(GetProductRegistryKey(), name, value);
  }

  // The service's initialisation of its holder: component, then positions
  // 4, 8 and 11, each non-negative.
  bool Initialise(EngtoolsHolder& holder) {
    if (getObjectInstance(kEngtoolsComponentIid, &holder) < 0 || holder.component == nullptr) return false;
    if (CallAt(holder.component, kInitialize) < 0) return false;
    if (CallAt(holder.component, kGetChecker, &holder.checker) < 0 || holder.checker == nullptr) return false;
    if (CallAt(holder.component, kGetThirdValue, &holder.thirdValue) < 0) return false;
    // Set last, so the flag is true only for a holder whose calls have all succeeded.
    holder.initialised = true;
    return true;
  }

  HRESULT Check(const EngtoolsHolder& holder, const std::wstring& path) {
    // Compare the result with 0 and not by its sign: the tests ask only that a refused path gives
    // something other than 0.
    return CallAt(holder.checker, kCheckFile, path.c_str());
  }

  std::vector<rapidjson::Document> JournalEntries() {
    std::vector<rapidjson::Document> entries;
    for (const auto& line : Lines(ReadFile(journal))) {
      // The text after the last line break is an empty line, not an entry.
      if (line.empty()) continue;
      entries.emplace_back();
      entries.back().Parse(line.c_str());
      // An ASSERT cannot be used in a function that returns a value. A line that fails to parse
      // still counts as an entry.
      EXPECT_FALSE(entries.back().HasParseError()) << line;
    }
    return entries;
  }
};

TEST_F(EngtoolsTest, HolderIsFilledThroughPositions4_8And11) {
  EngtoolsHolder holder;
  ASSERT_TRUE(Initialise(holder));
  EXPECT_NE(holder.checker, nullptr);
  EXPECT_NE(holder.thirdValue, 0u);
  // The declared tables reach the same operations.
  ITrustChecker* checker = nullptr;
  // Calls through the declared interface go where the compiler places them. Reaching the same
  // checker as position 8 shows that declaration and position agree.
  EXPECT_EQ(holder.component->GetTrustChecker(&checker), S_OK);
  EXPECT_EQ(checker, holder.checker);
  std::uint32_t third = 0;
  EXPECT_EQ(holder.component->GetThirdValue(&third), S_OK);
  EXPECT_EQ(third, holder.thirdValue);

  const auto entries = JournalEntries();
  const char* expected[] = {"GetObjectInstance", "Initialize", "GetTrustChecker", "GetThirdValue"};
  // At least four, because the two calls through the declared interface may be journaled too.
  ASSERT_GE(entries.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(entries[i]["op"].GetString(), expected[i]);
    EXPECT_EQ(entries[i]["result"].GetInt(), 0) << expected[i];
  }
  EXPECT_EQ(entries[1]["folders"].Size(), 3u) << "both antivirus folders and the installation folder";

  // Another instance gets another third value.
  EngtoolsHolder second;
  ASSERT_TRUE(Initialise(second));
  // Both instances are alive here, so the difference is not a matter of one following the other.
  EXPECT_NE(second.thirdValue, holder.thirdValue);
}

TEST_F(EngtoolsTest, TrustsImagesInsideTheTrustedFoldersOnly) {
  EngtoolsHolder holder;
  ASSERT_TRUE(Initialise(holder));
  const std::wstring install = GetInstallDirectory();
  std::wstring avSlashes = av;
  for (auto& c : avSlashes) c = c == L'\\' ? L'/' : c;
  std::wstring avLower = av, avUpper = av;
  for (auto& c : avLower) c = static_cast<wchar_t>(towlower(c));
  for (auto& c : avUpper) c = static_cast<wchar_t>(towupper(c));
  const std::wstring avName = L"Quenvar Antivirus";

  // None of the images under the test folders is created, so the verdict rests on the path alone.
  // In "bin\..\..\evil.exe" the first ".." returns to the antivirus folder and the second leaves
  // it, hence false; the sibling ending in "X" shows that a shared prefix is not enough without a
  // separator.
  const struct {
    std::wstring path;
    bool trusted;
  } cases[] = {
      {av + L"kiv.exe", true},
      {av + L"bin\\engine\\scanner.exe", true},
      {av86 + L"kiv.exe", true},
      {install + L"Engbridge.exe", true},
      {avLower + L"KIV.EXE", true},
      {avUpper + L"kiv.exe", true},
      {avSlashes + L"kiv.exe", true},
      {dir.path() + L"elsewhere\\..\\" + avName + L"\\kiv.exe", true},  // resolves into the folder
      {av + L"..\\evil.exe", false},                                    // resolves out of it
      {av + L"bin\\..\\..\\evil.exe", false},
      {dir.path() + avName + L"X\\kiv.exe", false},  // sibling sharing the prefix
      {dir.path() + avName + L".exe", false},
      {dir.path() + L"evil.exe", false},
      {av.substr(0, av.size() - 1), false},  // the folder itself
      {av, false},
      {L"\\\\?\\" + av + L"kiv.exe", false},  // device path
      {L"kiv.exe", false},                    // relative
      {avName + L"\\kiv.exe", false},
      {L"C:kiv.exe", false},
      {L"C:\\Windows\\System32\\cmd.exe", false},
  };
  // Relative paths would land inside the folder if they were resolved.
  wchar_t previous[MAX_PATH] = L"";
  ::GetCurrentDirectoryW(MAX_PATH, previous);
  ::CreateDirectoryW(av.c_str(), nullptr);
  ::SetCurrentDirectoryW(dir.path().c_str());
  for (const auto& c : cases) {
    const HRESULT result = Check(holder, c.path);
    // A failed EXPECT lets the loop go on, so the current directory is still restored and the
    // folder removed below.
    EXPECT_EQ(result == 0, c.trusted) << Utf8(c.path) << " -> " << result;
  }
  ::SetCurrentDirectoryW(previous);
  ::RemoveDirectoryW(av.c_str());

  // Every check is journaled with its path and result.
  const auto entries = JournalEntries();
  // Initialise accounts for entries 0 to 3, so the first check is entry 4 and the 20 cases bring
  // the total to 24. The test stops here if the count is wrong, since the lines below index into
  // the list.
  ASSERT_EQ(entries.size(), 4u + std::size(cases));
  EXPECT_STREQ(entries[4]["op"].GetString(), "CheckFile");
  EXPECT_EQ(Wide(entries[4]["path"].GetString()), cases[0].path);
  EXPECT_EQ(entries[4]["result"].GetInt(), 0);
  EXPECT_NE(entries.back()["result"].GetInt(), 0);
}

TEST_F(EngtoolsTest, NullOrEmptyPathIsAnError) {
  EngtoolsHolder holder;
  ASSERT_TRUE(Initialise(holder));
  // The cast is needed because a bare nullptr would be deduced as its own type and not as the
  // pointer that the operation takes.
  EXPECT_LT(CallAt(holder.checker, kCheckFile, static_cast<const wchar_t*>(nullptr)), 0);
  EXPECT_LT(Check(holder, L""), 0);
}

TEST_F(EngtoolsTest, CaseIsIgnoredBeyondAscii) {
  Set(corekit::kAvFolder, dir.path() + L"\u00C4rger \u00C9t\u00E9\\");  // "Ärger Été"
  EngtoolsHolder holder;
  ASSERT_TRUE(Initialise(holder));
  EXPECT_EQ(Check(holder, dir.path() + L"\u00E4rger \u00E9T\u00C9\\kiv.exe"), 0);
  EXPECT_NE(Check(holder, dir.path() + L"\u00E4rger\\kiv.exe"), 0);
}

TEST_F(EngtoolsTest, ShortNamesAreExpanded) {
  const std::wstring longFolder = dir.path() + L"Long Folder Name For Antivirus\\";
  const std::wstring image = longFolder + L"kiv engine.exe";
  // Windows gives a short name only for something that exists, so this test needs a real folder
  // and file.
  ASSERT_TRUE(::CreateDirectoryW(longFolder.c_str(), nullptr));
  ASSERT_TRUE(WriteFile(image, "MZ"));
  wchar_t shortImage[MAX_PATH] = L"";
  wchar_t shortFolder[MAX_PATH] = L"";
  const DWORD n = ::GetShortPathNameW(image.c_str(), shortImage, MAX_PATH);
  ::GetShortPathNameW(longFolder.c_str(), shortFolder, MAX_PATH);
  // A return of 0 is a failure, and one of MAX_PATH or more is the size that would have been
  // needed. A result equal to the long path means that the volume made no short name.
  const bool hasShortNames = n > 0 && n < MAX_PATH && _wcsicmp(shortImage, image.c_str()) != 0;
  if (hasShortNames) {
    {
      Set(corekit::kAvFolder, longFolder);
      EngtoolsHolder holder;
      ASSERT_TRUE(Initialise(holder));
      EXPECT_EQ(Check(holder, shortImage), 0) << Utf8(shortImage);
      EXPECT_EQ(Check(holder, image), 0);
    }
    {
      // The reverse of the block above: now the setting is short and the image path long, so the
      // folder has to be expanded as well.
      Set(corekit::kAvFolder, shortFolder);
      EngtoolsHolder holder;
      ASSERT_TRUE(Initialise(holder));
      EXPECT_EQ(Check(holder, image), 0) << "folder set as " << Utf8(shortFolder);
    }
  }
  ::DeleteFileW(image.c_str());
  ::RemoveDirectoryW(longFolder.c_str());
  // Comes last because GTEST_SKIP leaves the function, and the file and folder must be removed
  // first.
  if (!hasShortNames) GTEST_SKIP() << "this file system gives no 8.3 names";
}

TEST_F(EngtoolsTest, JudgesARunningProcessByItsImagePath) {
  // The service passes what QueryFullProcessImageNameW reports.
  wchar_t image[MAX_PATH] = L"";
  DWORD size = MAX_PATH;
  ASSERT_TRUE(::QueryFullProcessImageNameW(::GetCurrentProcess(), 0, image, &size));
  {
    EngtoolsHolder holder;
    ASSERT_TRUE(Initialise(holder));
    EXPECT_NE(Check(holder, image), 0) << Utf8(image);
  }
  // Only the folder setting changes between the two checks of the same image, so the change of
  // verdict comes from it.
  Set(corekit::kAvFolder, BinDir());
  EngtoolsHolder holder;
  ASSERT_TRUE(Initialise(holder));
  EXPECT_EQ(Check(holder, image), 0) << Utf8(image);
}

TEST_F(EngtoolsTest, GetObjectInstanceFailsWhenUnavailableOrAskedForAnotherInterface) {
  {
    ScopedHklmValue off(GetProductRegistryKey(), engtools::kAvailable, DWORD{0});
    EngtoolsHolder holder;
    // A non-null start value shows that the failing call itself clears the pointer.
    holder.component = reinterpret_cast<IEngtoolsComponent*>(1);
    EXPECT_LT(getObjectInstance(kEngtoolsComponentIid, &holder), 0);
    EXPECT_EQ(holder.component, nullptr);
  }
  GUID other = kEngtoolsComponentIid;
  // Flipping a single bit gives an identifier that is almost right, so the whole first field has
  // to be compared.
  other.Data1 ^= 1;
  EngtoolsHolder holder;
  EXPECT_LT(getObjectInstance(other, &holder), 0);
  EXPECT_EQ(holder.component, nullptr);
  EXPECT_LT(getObjectInstance(kEngtoolsComponentIid, nullptr), 0);
  // The same loaded library succeeds once the setting is gone, so a refusal must not be
  // remembered.
  EXPECT_GE(getObjectInstance(kEngtoolsComponentIid, &holder), 0) << "available again";
  EXPECT_NE(holder.component, nullptr);

  const auto entries = JournalEntries();
  // Failures are journaled as well: unavailable, wrong interface, null holder and the final
  // success make four.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_LT(entries[0]["result"].GetInt(), 0);
  EXPECT_GE(entries[3]["result"].GetInt(), 0);
}

TEST_F(EngtoolsTest, CheckerComesOnlyAfterPosition4AndOtherPositionsAreNotOperations) {
  EngtoolsHolder holder;
  ASSERT_GE(getObjectInstance(kEngtoolsComponentIid, &holder), 0);
  ITrustChecker* checker = reinterpret_cast<ITrustChecker*>(1);
  // Asked for before position 4 has run, the checker must be refused and the caller's pointer
  // cleared. The same request succeeds further down, after kInitialize.
  EXPECT_LT(CallAt(holder.component, kGetChecker, &checker), 0);
  EXPECT_EQ(checker, nullptr);
  // The positions next to the used ones do nothing and say so.
  EXPECT_LT(CallAt(holder.component, 5), 0);
  EXPECT_LT(CallAt(holder.component, 3), 0);
  ASSERT_GE(CallAt(holder.component, kInitialize), 0);
  ASSERT_GE(CallAt(holder.component, kGetChecker, &checker), 0);
  EXPECT_LT(CallAt(checker, 3), 0);

  const auto entries = JournalEntries();
  int unused = 0;
  for (const auto& entry : entries) {
    if (std::string(entry["op"].GetString()) == "unused") ++unused;
  }
  // Positions 5 and 3 of the component and 3 of the checker. The refused request for the checker
  // is not one of them, since its position is a real operation.
  EXPECT_EQ(unused, 3);
}

}  // namespace
