// The reporting interface of the stand-in: every call is journaled with the
// event text it received.
#include "common/outside/corekit.h"
#include "common/outside/rept.h"
#include "common/outside/rulestore.h"
#include "common/policy_access.h"
#include "outside/rept/settings.h"
#include "outside/support/journal.h"
#include "outside/support/journal_path.h"
#include "outside/support/standin_settings.h"

#include <cstring>

namespace {

std::wstring JournalPath() { return standin::JournalPath(rept::kJournal, L"rept.jsonl"); }

// The result is that of the journal write, so a Report method answers true only when AppendTo
// does.
bool Report(const char* operation, const char* event) {
  return standin::JournalEntry(operation).Add("event", event).AppendTo(JournalPath());
}

// UNUSED_SLOT(7) defines Slot7, which journals position 7 and returns false.
#define UNUSED_SLOT(n) \
  bool Slot##n() override { return Unused(n); }

// One instance belongs to the caller that got it from GetReportingInterface, and it lives until
// Release. There is no reference count, so a second Release would act on a deleted object.
class ReportingInterface final : public IReportingInterface {
 public:
  void Release() override {
    standin::JournalEntry("Release").AppendTo(JournalPath());
    delete this;
  }
  bool ReportScanStarted(const char* event) override { return Report("ReportScanStarted", event); }
  bool ReportScanFinished(const char* event) override { return Report("ReportScanFinished", event); }
  bool ReportThreatDetected(const char* event) override { return Report("ReportThreatDetected", event); }
  bool ReportShieldChange(const char* event) override { return Report("ReportShieldChange", event); }
  bool ReportUpdateStarted(const char* event) override { return Report("ReportUpdateStarted", event); }
  bool ReportUpdateFinished(const char* event) override { return Report("ReportUpdateFinished", event); }
  bool ReportRestartRequest(const char* event) override { return Report("ReportRestartRequest", event); }

  // The sessions are kept in the policy database; an empty list is an
  // answer, an unreadable database is not.
  bool GetRemoteSessions(std::vector<std::string>* sessions) override {
    bool result = false;
    // The list is filled locally, so the caller's vector stays untouched on failure and the
    // journal has a count even when sessions is null.
    std::vector<std::string> found;
    if (sessions != nullptr) {
      CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbRead, engb::kPolicyDbBusyMs);
      // GetRemoteSessions may return false merely because there are no rows. IsOpen then tells an
      // empty list, which counts as success, from a database that could not be opened.
      result = db.GetRemoteSessions(found) || db.IsOpen();
      if (result) *sessions = found;
    }
    standin::JournalEntry("GetRemoteSessions").Add("count", static_cast<long long>(found.size())).AddBool("result", result).AppendTo(JournalPath());
    return result;
  }

  // The numbers 3, 15 and 30 are left out of this run. Since each slot is an override, a number
  // without a matching virtual in the base does not compile.
  UNUSED_SLOT(2) UNUSED_SLOT(4) UNUSED_SLOT(5) UNUSED_SLOT(6) UNUSED_SLOT(7) UNUSED_SLOT(8) UNUSED_SLOT(9)
  UNUSED_SLOT(10) UNUSED_SLOT(11) UNUSED_SLOT(12) UNUSED_SLOT(13) UNUSED_SLOT(14) UNUSED_SLOT(16) UNUSED_SLOT(17)
  UNUSED_SLOT(18) UNUSED_SLOT(19) UNUSED_SLOT(20) UNUSED_SLOT(21) UNUSED_SLOT(22) UNUSED_SLOT(23) UNUSED_SLOT(24)
  UNUSED_SLOT(25) UNUSED_SLOT(26) UNUSED_SLOT(27) UNUSED_SLOT(28) UNUSED_SLOT(29) UNUSED_SLOT(31) UNUSED_SLOT(32)

 private:
  // Private, so that code outside the class has to end the object through Release.
  ~ReportingInterface() = default;
  bool Unused(int position) {
    standin::JournalEntry("unused").Add("position", position).AppendTo(JournalPath());
    return false;
  }
};

#undef UNUSED_SLOT

}  // namespace

extern "C" __declspec(dllexport) bool GetReportingInterface(IReportingInterface** instance, const GUID& iid,
                                                            HWND window, void* caller) {
  const bool available = standin::DwordSetting(rept::kAvailable, 1) != 0;
  // The null test comes first, and the interface id must match in all its bytes.
  const bool ok = instance != nullptr && std::memcmp(&iid, &kReportingInterfaceIid, sizeof(GUID)) == 0 && available;
  // A caller that passed a pointer finds either a new object, which it must Release, or null; an
  // old value never survives a refusal.
  if (instance != nullptr) *instance = ok ? new ReportingInterface() : nullptr;
  standin::JournalEntry("GetReportingInterface")
      .AddBool("window", window != nullptr)
      .AddBool("result", ok)
      .AppendTo(JournalPath());
  return ok;
}
