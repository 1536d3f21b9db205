// Second (and third) process for the policy database's cross-process tests.
// Each starts when the named event START is set, opens its own CPolicyDB for
// every operation (as the programs do) and prints "failures=N".
//
//   rulestore_child write COUNT START BASE   COUNT times: add an alert for rule
//                                            12 with time BASE+i and text i,
//                                            then store a last scan at BASE+i
//   rulestore_child read COUNT START         COUNT times: read the rule's last
//                                            alert time and the last scan; both
//                                            must be readable and never go back;
//                                            also prints how often they changed
//   rulestore_child poll START STOP          read the policy in force until STOP
//                                            is set; it must always be there
#include "common/outside/rulestore.h"
#include "common/win/unique_handle.h"
#include "tests/support/win_test_support.h"

#include <cwchar>
#include <string>

using namespace engb;

namespace {

constexpr char kCode[] = "80976";
constexpr int kRuleId = 12;

void Print(const std::string& text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool WaitForStart(const wchar_t* name) {
  unique_handle start(::OpenEventW(SYNCHRONIZE, FALSE, name));
  return start && ::WaitForSingleObject(start.get(), 60000) == WAIT_OBJECT_0;
}

int Report(int failures, const std::string& extra = std::string()) {
  Print("failures=" + std::to_string(failures) + extra + "\n");
  return failures == 0 ? 0 : 1;
}

int Write(int count, std::int64_t base) {
  CAlertEventType rule;
  {
    CPolicyDB db(kCode, kPolicyDbRead, 1000);
    if (!db.GetAlertEventType(rule, kRuleId)) return Report(1, " (no rule)");
  }
  int failures = 0;
  for (int i = 1; i <= count; ++i) {
    {
      CPolicyDB db(kCode, kPolicyDbWrite, 1000);
      if (!db.AddAlertLog(CAlertLog(rule, std::to_string(i).c_str(), base + i, -1))) ++failures;
    }
    CPolicyDB db(kCode, kPolicyDbWrite, 1000);
    if (!db.SetLastScanSummary(CLastScanSummary(base + i, i))) ++failures;
  }
  return Report(failures);
}

int Read(int count) {
  int failures = 0;
  int changes = 0;  // how often a write of the other process showed up
  std::int64_t lastAlert = -1;
  std::int64_t lastScan = 0;
  for (int i = 0; i < count; ++i) {
    CPolicyDB db(kCode, kPolicyDbRead, 1000);
    const std::int64_t alert = db.GetAlertCheckTime(kRuleId);
    CLastScanSummary scan;
    if (!db.GetLastScanSummary(scan)) ++failures;
    if (alert < lastAlert || scan.GetScanTime() < lastScan) ++failures;  // a write went missing
    if (alert != lastAlert) ++changes;
    lastAlert = alert;
    lastScan = scan.GetScanTime();
  }
  return Report(failures, " changes=" + std::to_string(changes));
}

int Poll(const wchar_t* stopName) {
  unique_handle stop(::OpenEventW(SYNCHRONIZE, FALSE, stopName));
  if (!stop) return Report(1, " (no stop event)");
  int failures = 0;
  int reads = 0;
  while (::WaitForSingleObject(stop.get(), 0) == WAIT_TIMEOUT) {
    CPolicyDB db(kCode, kPolicyDbRead, 1000);
    CPolicy policy;
    if (!db.GetPolicy(policy, -1) || policy.GetId() != 7) ++failures;
    ++reads;
  }
  return Report(failures, " reads=" + std::to_string(reads));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"write" && argc == 5 && WaitForStart(argv[3])) {
    return Write(std::wcstol(argv[2], nullptr, 10), std::wcstoll(argv[4], nullptr, 10));
  }
  if (command == L"read" && argc == 4 && WaitForStart(argv[3])) return Read(std::wcstol(argv[2], nullptr, 10));
  if (command == L"poll" && argc == 4 && WaitForStart(argv[2])) return Poll(argv[3]);
  Print("unknown command\n");
  return 64;
}
