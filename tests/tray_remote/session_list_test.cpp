#include "tray/remote/session_list.h"

#include "common/install_locations.h"
#include "tests/support/policy_database.h"
#include "tests/support/win_test_support.h"
#include "tests/tray_remote/web_api_stub.h"
#include "tests/tray_remote_core/descriptor_cipher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <time.h>
#include <wchar.h>

#include <string>
#include <vector>

namespace engb::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr std::int64_t kStart = 1714557600;

std::string Session(const std::string& name, const std::string& databaseId, const std::string& start = "1714557600") {
  return MakeDescriptor(name, databaseId, "k7Qe2Lm9", "apiuser", "S3cret-Pa55", start);
}

// The device's sessions in the policy database, behind the reporting
// library stand-in, and the web API stand-in that the policy points to.
class SessionListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring key = GetProductRegistryKey();
    settings_.Set(key, L"ReptPath", BinDir() + L"Rept.dll");
    settings_.Set(key, L"ReptJournal", dir_.File(L"rept.jsonl"));
    settings_.Set(key, L"ReptAvailable", DWORD{1});
    stub_.AddAccount("apiuser", "S3cret-Pa55");
  }

  ::testing::AssertionResult LoadSessions(const std::vector<std::string>& sessions) {
    // Descriptors go into the JSON text unescaped, so names used here must not contain quotes or
    // backslashes.
    std::string list;
    for (const auto& s : sessions) list += (list.empty() ? "\"" : ", \"") + s + "\"";
    return db_.Load(R"({"service_configuration": [{"service": 9, "name": "isl_web_api", "value": ")" +
                    stub_.BaseUrl() + R"("}], "remote_sessions": [)" + list + "]}");
  }

  TempDir dir_;
  ScopedHklmValues settings_;
  PolicyDatabase db_;
  WebApiStub stub_;
};

TEST_F(SessionListTest, ShowsTheSessionsTheWebApiReportsActive) {
  const std::string first = Session("First technician", "8842");
  const std::string unknown = Session("Unknown to the service", "4040");
  const std::string second = Session("Second technician", "8843", "1714500000");
  const std::string finished = Session("Finished", "9913");
  const std::string noKeyPart = "S|No key part|7777";
  stub_.SetSessionStatus("8842", "active");
  stub_.SetSessionStatus("8843", "active");
  stub_.SetSessionStatus("9913", "finished");
  ASSERT_TRUE(LoadSessions({first, unknown, second, finished, noKeyPart}));

  CReportingConnection reporting;
  int caller = 0;
  const auto list = BuildSessionList(reporting, &caller, nullptr);
  EXPECT_THAT(list, ElementsAre(first, second, noKeyPart));
  EXPECT_TRUE(reporting.Held());
  // The unknown session cost the web session id: the next query logged in again.
  EXPECT_THAT(stub_.Requests("utils/login/1"), SizeIs(2));

  // The clock is 90061 seconds past the first start, which reads 01:01:01:01 as days, hours,
  // minutes and seconds. The second session began 57600 seconds, or 16 hours, earlier and so shows
  // 01:17:01:01.
  const auto rows = SessionRows(list, kStart + 86400 + 3600 + 60 + 1);
  ASSERT_THAT(rows, SizeIs(2)) << "descriptors without field 3 are never shown";
  EXPECT_EQ(rows[0].name, L"First technician");
  EXPECT_EQ(rows[0].duration, L"01:01:01:01");
  EXPECT_EQ(rows[0].started, StartTimeText(kStart).value());
  EXPECT_EQ(rows[1].name, L"Second technician");
  EXPECT_EQ(rows[1].duration, L"01:17:01:01");
}

TEST_F(SessionListTest, WithoutTheReportingInterfaceTheListIsEmptyUntilItComes) {
  stub_.SetSessionStatus("8842", "active");
  const std::string active = Session("Technician", "8842");
  ASSERT_TRUE(LoadSessions({active}));
  // Switches the interface off after the policy is loaded, so the empty list comes from the
  // missing interface and not from missing data.
  settings_.Set(GetProductRegistryKey(), L"ReptAvailable", DWORD{0});
  CReportingConnection reporting;
  EXPECT_THAT(BuildSessionList(reporting, nullptr, nullptr), IsEmpty());
  EXPECT_FALSE(reporting.Held());
  EXPECT_THAT(stub_.Requests(), IsEmpty());

  settings_.Set(GetProductRegistryKey(), L"ReptAvailable", DWORD{1});
  // The same connection object is used again: a failed attempt must not be remembered as final.
  EXPECT_THAT(BuildSessionList(reporting, nullptr, nullptr), ElementsAre(active)) << "retried at the next refresh";
  EXPECT_TRUE(reporting.Held());
  reporting.Release();
  EXPECT_FALSE(reporting.Held());
}

TEST_F(SessionListTest, AListThatCannotBeReadStaysEmpty) {
  // The stand-in answers false when there is no policy database.
  CReportingConnection reporting;
  EXPECT_THAT(BuildSessionList(reporting, nullptr, nullptr), IsEmpty());
  // Getting the interface and reading the list are separate steps; a failed read does not give the
  // interface back.
  EXPECT_TRUE(reporting.Held());
  EXPECT_THAT(stub_.Requests(), IsEmpty());
}

// The local time in the C run-time's ctime form, built field by field.
std::wstring LocalCtime(std::int64_t time) {
  tm local{};
  const __time64_t value = time;
  // Times the run-time cannot convert give a text that no real start time equals, so a comparison
  // with it fails visibly.
  if (_localtime64_s(&local, &value) != 0) return L"(no local time)";
  wchar_t text[64];
  wcsftime(text, 64, L"%a %b %d %H:%M:%S %Y", &local);
  return text;
}

TEST(SessionRows, NameStartAndDurationOfEachUsableDescriptor) {
  const std::int64_t now = kStart + 59;
  const std::string longName(300, 'n');
  // Six descriptors give five rows, because the one that ends after field 2 is left out; the row
  // numbers below shift by one from there on.
  const auto rows = SessionRows({"S|Jane Doe|8842|k7|u|p|1714557600", "S|No start|8842|k7|u|p", "S|unusable|8842",
                                 "S|" + longName + "|8842|k7|u|p|1714557600", "S|Later|8842|k7|u|p|1714557660",
                                 "S|Bad start|8842|k7|u|p|soon"},
                                now);
  ASSERT_THAT(rows, SizeIs(5));
  EXPECT_EQ(rows[0].name, L"Jane Doe");
  EXPECT_EQ(rows[0].started, LocalCtime(kStart));
  EXPECT_EQ(rows[0].duration, L"00:00:00:59");
  EXPECT_EQ(rows[1].name, L"No start");
  EXPECT_THAT(rows[1].started, IsEmpty());
  EXPECT_THAT(rows[1].duration, IsEmpty());
  EXPECT_EQ(rows[2].name, std::wstring(255, L'n'));
  // It starts at kStart + 60 while the clock stands at kStart + 59. The difference of -1 is shown
  // as zero.
  EXPECT_EQ(rows[3].duration, L"00:00:00:00") << "a start in the future";
  // A start that is not a number blanks both time columns, just as a missing one does, and the row
  // itself stays.
  EXPECT_THAT(rows[4].started, IsEmpty());
  EXPECT_THAT(rows[4].duration, IsEmpty());
}

TEST(SessionRows, StartTimeHasTheCtimeFormWithoutItsLineFeed) {
  // Besides the usual start these are the epoch itself and a leap day in UTC.
  for (const std::int64_t t : {kStart, std::int64_t{0}, std::int64_t{951782400}}) {
    const auto text = StartTimeText(t);
    ASSERT_TRUE(text) << t;
    EXPECT_EQ(*text, LocalCtime(t));
    // The day is padded to two digits, so the length is the same for each date: 3 + 1 + 3 + 1 + 2
    // + 1 + 8 + 1 + 4 = 24.
    EXPECT_EQ(text->size(), 24u) << "Www Mmm dd hh:mm:ss yyyy";
  }
  // The run-time's 64-bit conversion refuses times before the epoch, and the caller gets no text
  // instead of a wrong one.
  EXPECT_FALSE(StartTimeText(-1));
  EXPECT_FALSE(StartTimeText(std::int64_t{1} << 50)) << "beyond the run-time's last year";
}

TEST(SessionRows, NamesAreReadInTheAnsiCodePage) {
  if (::GetACP() != 1252) GTEST_SKIP() << "the case is written for code page 1252; this system uses " << ::GetACP();
  // The byte FC is the u with two dots in code page 1252. Without a start field the clock value
  // does not matter, so 0 will do.
  const auto rows = SessionRows({"S|J\xfcrgen M\xfcller|8842|k7"}, 0);
  ASSERT_THAT(rows, SizeIs(1));
  EXPECT_EQ(rows[0].name, L"J\u00fcrgen M\u00fcller");
}

}  // namespace
}  // namespace engb::test
