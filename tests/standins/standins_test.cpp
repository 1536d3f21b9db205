/*
 * Drives two libraries through their interfaces and checks both their answers and the journals
 * they write. GetAuthInstance supplies one interface, and an export of Rept.dll, looked up at run
 * time, supplies the other. Registry values choose the journal files and steer some answers, and
 * tests change them while an instance is in use. A journal holds one JSON object per line in the
 * order of the calls, so a test makes its calls first and then compares lines by index.
 */
#include "common/core/scope_exit.h"
#include "common/install_locations.h"
#include "common/outside/passgate.h"
#include "common/outside/rept.h"
#include "common/outside/rulestore.h"
#include "common/win/proc_address.h"
#include "tests/support/policy_database.h"
#include "tests/support/win_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using namespace engb;
using namespace engb::test;
using testing::HasSubstr;

namespace {

// Calls the operation at a position of an interface table directly, the way
// an independent caller that only knows the positions would.
template <typename Result, typename... Args>
Result CallSlot(void* instance, int position, Args... args) {
  // An object with virtual functions begins with a pointer to its table, so one dereference yields
  // the table, and position counts from 0. The instance is passed as an ordinary first argument in
  // place of this. Nothing checks the cast: Result and Args must match the real operation exactly,
  // which is why callers spell them out, for instance short and not int.
  auto table = *static_cast<void***>(instance);
  using Fn = Result (*)(void*, Args...);
  return reinterpret_cast<Fn>(table[position])(instance, args...);
}

// Gives each test its own folder with one journal per library, so lines of another test cannot
// shift the indexes. Members are destroyed in reverse order, so settings_ goes before dir_, the
// folder its values point into.
class StandInTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::wstring key = GetProductRegistryKey();
    settings_.Set(key, L"PassgateJournal", dir_.File(L"passgate.jsonl"));
    settings_.Set(key, L"ReptJournal", dir_.File(L"rept.jsonl"));
  }
  void Set(const std::wstring& name, DWORD value) {
    settings_.Set(GetProductRegistryKey(), name, value);
  }
  std::vector<std::string> Journal(const std::wstring& library) const {
    return Lines(ReadFile(dir_.File(library + L".jsonl")));
  }

  TempDir dir_;
  ScopedHklmValues settings_;
};

TEST_F(StandInTest, AuthInstanceOperationsSitAtTheirPositions) {
  IAuthInstance* auth = nullptr;
  GUID wrong = kAuthInstanceIid;
  // Flipping one bit is enough to make a different interface id, which must be refused with the
  // pointer still null.
  wrong.Data1 ^= 1;
  EXPECT_FALSE(GetAuthInstance(&auth, wrong, 0));
  EXPECT_EQ(auth, nullptr);
  ASSERT_TRUE(GetAuthInstance(&auth, kAuthInstanceIid, 0));

  // Set after the instance was created, and still obeyed by the next call: the answer is not fixed
  // at creation.
  Set(L"PassgateAssignAfbSettings", 0);
  EXPECT_FALSE(CallSlot<bool>(auth, 30));
  CallSlot<bool>(auth, 19);
  CLastScanSummary summary(1765000000, 4);
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  EXPECT_TRUE((CallSlot<bool, CLastScanSummary*>(auth, 33, &summary)));
  CallSlot<bool, short>(auth, 36, static_cast<short>(2));
  CDeviceSubserviceVersion version;
  version.Set(3, 20251216, 4);
  EXPECT_TRUE((CallSlot<bool, CDeviceSubserviceVersion*>(auth, 12, &version)));
  CAlertEventType rule;
  rule.Set(11, L"Threats", 5, 60, 0);
  CAlertLog alert(rule, "Eicar|5|4|C:\\x.com|1|0|0|400", -1, -1);
  EXPECT_TRUE((CallSlot<bool, CAlertLog*>(auth, 13, &alert)));
  EXPECT_FALSE(CallSlot<bool>(auth, 7)) << "unused positions answer false";
  // Position 0 is Release, so auth must not be used after this call.
  CallSlot<void>(auth, 0);

  const auto j = Journal(L"passgate");
  // Two lines for the refused and the granted GetAuthInstance, then one for each of the eight
  // calls by position.
  ASSERT_EQ(j.size(), 10u) << testing::PrintToString(j);
  EXPECT_THAT(j[0], HasSubstr("\"op\":\"GetAuthInstance\",\"result\":false"));
  EXPECT_THAT(j[2], HasSubstr("\"op\":\"AssignAfbSettings\",\"result\":false"));
  EXPECT_THAT(j[3], HasSubstr("\"op\":\"Operation19\""));
  EXPECT_THAT(j[4], HasSubstr("\"op\":\"ReportLastScanSummary\",\"time\":1765000000,\"infections\":4"));
  EXPECT_THAT(j[5], HasSubstr("\"op\":\"AcknowledgeAlert\",\"type\":2"));
  EXPECT_THAT(j[6], HasSubstr("\"op\":\"ReportSubserviceVersion\",\"subservice\":3,\"major\":20251216,\"minor\":4"));
  // The alert text arrives whole, with its bars. Its single backslash is doubled in the journal,
  // as JSON requires.
  EXPECT_THAT(j[7], HasSubstr("\"op\":\"SubmitAlert\",\"rule\":11,\"type\":5,\"text\":\"Eicar|5|4|C:\\\\x.com|1|0|0|400\""));
  EXPECT_THAT(j[8], HasSubstr("\"op\":\"unused\",\"position\":7"));
  EXPECT_THAT(j[9], HasSubstr("\"op\":\"Release\""));
}

TEST_F(StandInTest, SwitchedOffJournalsWriteNothingAndChangeNoAnswer) {
  const std::wstring key = GetProductRegistryKey();
  settings_.Set(key, L"PassgateJournal", L"off");
  settings_.Set(key, L"ReptJournal", L"off");
  // A journal named "off" would land in the current folder.
  wchar_t previous[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(::SetCurrentDirectoryW(dir_.path().c_str()));
  // Runs however the test ends, also when an ASSERT returns early. The folder is removed from use
  // as current directory before the fixture is destroyed; Windows does not delete a folder that is
  // some process's current one.
  const auto restore = scope_exit([&] { ::SetCurrentDirectoryW(previous); });

  IAuthInstance* auth = nullptr;
  ASSERT_TRUE(GetAuthInstance(&auth, kAuthInstanceIid, 0));
  EXPECT_TRUE(CallSlot<bool>(auth, 19)) << "the journal's write is this operation's answer";
  Set(L"PassgateAssignAfbSettings", 0);
  EXPECT_FALSE(CallSlot<bool>(auth, 30));
  auth->Release();
  // The functions of the reporting interface live in this DLL, so Release has to come before rept
  // goes out of scope.
  unique_hmodule rept(::LoadLibraryW((BinDir() + L"Rept.dll").c_str()));
  auto get = GetProc<GetReportingInterfaceFn>(rept.get(), kGetReportingInterfaceExport);
  IReportingInterface* reporting = nullptr;
  ASSERT_TRUE(get != nullptr && get(&reporting, kReportingInterfaceIid, nullptr, nullptr));
  CallSlot<bool, const char*>(reporting, 34, "{\"x\":1}");
  reporting->Release();

  WIN32_FIND_DATAW found;
  // The pattern is appended without a separator, so path() has to end in a backslash. The first
  // match is already in found when the call returns, hence the do loop.
  unique_find search(::FindFirstFileW((dir_.path() + L"*.*").c_str(), &found));
  std::vector<std::wstring> files;
  if (search) {
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") files.push_back(name);
    } while (::FindNextFileW(search.get(), &found));
  }
  EXPECT_TRUE(files.empty()) << "no journal, and no file named off: " << files.size() << " files";
}

TEST_F(StandInTest, LastScanSummaryComesFromTheSettings) {
  IAuthInstance* auth = nullptr;
  ASSERT_TRUE(GetAuthInstance(&auth, kAuthInstanceIid, 0));
  CLastScanSummary summary;
  EXPECT_FALSE(auth->QueryLastScanSummary(&summary)) << "nothing configured";
  // The instance that just answered false is asked again, so the values must be read at the time
  // of the query.
  Set(L"PassgateLastScanTime", 1765000123);
  Set(L"PassgateLastScanInfections", 2);
  ASSERT_TRUE(auth->QueryLastScanSummary(&summary));
  EXPECT_EQ(summary.GetScanTime(), 1765000123);
  EXPECT_EQ(summary.GetInfections(), 2);
  auth->Release();
}

TEST_F(StandInTest, ReportingInterfaceJournalsEventsAndReadsSessionsFromThePolicy) {
  unique_hmodule rept(::LoadLibraryW((BinDir() + L"Rept.dll").c_str()));
  auto get = GetProc<GetReportingInterfaceFn>(rept.get(), kGetReportingInterfaceExport);
  ASSERT_NE(get, nullptr);
  IReportingInterface* reporting = nullptr;
  ASSERT_TRUE(get(&reporting, kReportingInterfaceIid, nullptr, nullptr));

  // The positions of the operations that take one event text and journal it under their own name.
  const struct {
    int position;
    const char* op;
  } reports[] = {{1, "ReportScanStarted"},  {3, "ReportScanFinished"},   {15, "ReportThreatDetected"},
                 {33, "ReportShieldChange"}, {34, "ReportUpdateStarted"}, {35, "ReportUpdateFinished"},
                 {36, "ReportRestartRequest"}};
  for (const auto& r : reports) CallSlot<bool, const char*>(reporting, r.position, "{\"x\":1}");
  const auto j = Journal(L"rept");
  for (size_t i = 0; i < std::size(reports); ++i) {
    EXPECT_THAT(j.at(i + 1), HasSubstr(std::string("\"op\":\"") + reports[i].op + "\",\"event\":\"{\\\"x\\\":1}\""));
  }

  // A known entry shows that a failed read neither clears the caller's list nor adds to it.
  std::vector<std::string> sessions = {"left alone"};
  {
    PolicyDatabase unreadable;  // no database file yet
    EXPECT_FALSE((CallSlot<bool, std::vector<std::string>*>(reporting, 30, &sessions)));
    EXPECT_EQ(sessions, std::vector<std::string>{"left alone"});
  }
  // The interface was fetched before this database existed, so a good answer below means the
  // policy is read at the call. The block above has ended, so the two PolicyDatabase objects do
  // not overlap.
  PolicyDatabase db;
  ASSERT_TRUE(db.LoadExample());
  EXPECT_TRUE(reporting->GetRemoteSessions(&sessions));
  EXPECT_FALSE(sessions.empty());
  for (const auto& s : sessions) EXPECT_NE(s.find('|'), std::string::npos) << s;
  reporting->Release();
}

}  // namespace
