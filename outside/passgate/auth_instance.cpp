// The authentication instance of the stand-in: every call is journaled;
// results come from settings.
#include "common/outside/corekit.h"
#include "common/outside/passgate.h"
#include "common/outside/rulestore.h"
#include "outside/passgate/settings.h"
#include "outside/support/journal.h"
#include "outside/support/journal_path.h"
#include "outside/support/standin_settings.h"

#include <cstdio>
#include <cstring>

namespace {

// Asked for anew with every entry rather than kept.
std::wstring JournalPath() {
  return standin::JournalPath(passgate::kJournal, L"passgate.jsonl");
}

// An absent setting counts as 1, so operations succeed by default; a stored 0 makes them fail, and
// any other number is success.
bool Result(const wchar_t* setting) { return standin::DwordSetting(setting, 1) != 0; }

// Builds the override for one position: UNUSED_SLOT(14) becomes Slot14(), which returns
// Unused(14).
#define UNUSED_SLOT(n) \
  bool Slot##n() override { return Unused(n); }

// Made by GetAuthInstance and ended by Release. There is no reference count, so the first Release
// destroys the object, and the private destructor keeps others from deleting it directly.
class AuthInstance final : public IAuthInstance {
 public:
  // The entry is written first; after the delete no member may be touched.
  void Release() override {
    standin::JournalEntry("Release").AppendTo(JournalPath());
    delete this;
  }

  bool ReportSubserviceVersion(CDeviceSubserviceVersion* version) override {
    standin::JournalEntry entry("ReportSubserviceVersion");
    // A null version is still journaled, just without its fields and with result false.
    if (version != nullptr) {
      entry.Add("subservice", version->GetSubserviceId())
          .Add("major", version->GetMajor())
          .Add("minor", version->GetMinor())
          .Add("build", version->GetBuild())
          .Add("revision", version->GetRevision())
          .Add("patch", version->GetPatch());
      SIMPLE_DATETIME date{};
      // The date field appears only when the version supplies one. It is zero-padded, as in
      // 2024-03-05 07:08:09, which takes 20 of the 32 bytes with its terminator.
      if (version->GetDate(date)) {
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month, date.day, date.hour,
                      date.minute, date.second);
        entry.Add("date", text);
      }
    }
    // The append stands left of the null test so that the entry is written either way; true needs
    // both a written entry and a version.
    return entry.AddBool("result", version != nullptr).AppendTo(JournalPath()) && version != nullptr;
  }

  bool SubmitAlert(CAlertLog* alert) override {
    // A null alert fails whatever the setting says. Unlike in ReportSubserviceVersion, a failed
    // journal write does not change the answer.
    const bool result = alert != nullptr && Result(passgate::kSubmitAlert);
    standin::JournalEntry entry("SubmitAlert");
    if (alert != nullptr) {
      entry.Add("rule", alert->GetAlertRuleId()).Add("type", alert->GetEventTypeId()).Add("text", alert->GetText());
    }
    entry.AddBool("result", result).AppendTo(JournalPath());
    return result;
  }

  // The answer is simply whether the entry was written.
  bool Operation19() override { return standin::JournalEntry("Operation19").AppendTo(JournalPath()); }

  bool AssignAfbSettings() override {
    const bool result = Result(passgate::kAssignAfbSettings);
    standin::JournalEntry("AssignAfbSettings").AddBool("result", result).AppendTo(JournalPath());
    return result;
  }

  bool QueryLastScanSummary(CLastScanSummary* summary) override {
    // A time of 0, also the default, means there was no scan: the answer is false and the summary
    // stays untouched.
    const DWORD time = standin::DwordSetting(passgate::kLastScanTime, 0);
    const bool result = summary != nullptr && time != 0;
    if (result) summary->Set(time, static_cast<int>(standin::DwordSetting(passgate::kLastScanInfections, 0)));
    standin::JournalEntry("QueryLastScanSummary").AddBool("result", result).AppendTo(JournalPath());
    return result;
  }

  bool ReportLastScanSummary(CLastScanSummary* summary) override {
    standin::JournalEntry entry("ReportLastScanSummary");
    if (summary != nullptr) entry.Add("time", summary->GetScanTime()).Add("infections", summary->GetInfections());
    return entry.AddBool("result", summary != nullptr).AppendTo(JournalPath()) && summary != nullptr;
  }

  bool AcknowledgeAlert(short alertEventType) override {
    return standin::JournalEntry("AcknowledgeAlert").Add("type", alertEventType).AppendTo(JournalPath());
  }

  // The numbers 12, 13, 19, 30, 32 and 33 are left out of this list; position 19, for one, is
  // Operation19 above.
  UNUSED_SLOT(1) UNUSED_SLOT(2) UNUSED_SLOT(3) UNUSED_SLOT(4) UNUSED_SLOT(5) UNUSED_SLOT(6) UNUSED_SLOT(7)
  UNUSED_SLOT(8) UNUSED_SLOT(9) UNUSED_SLOT(10) UNUSED_SLOT(11) UNUSED_SLOT(14) UNUSED_SLOT(15) UNUSED_SLOT(16)
  UNUSED_SLOT(17) UNUSED_SLOT(18) UNUSED_SLOT(20) UNUSED_SLOT(21) UNUSED_SLOT(22) UNUSED_SLOT(23) UNUSED_SLOT(24)
  UNUSED_SLOT(25) UNUSED_SLOT(26) UNUSED_SLOT(27) UNUSED_SLOT(28) UNUSED_SLOT(29) UNUSED_SLOT(31) UNUSED_SLOT(34)
  UNUSED_SLOT(35)

 private:
  ~AuthInstance() = default;

  // Positions the product does not use: journaled, so a wrong position
  // shows up in the journal.
  bool Unused(int position) {
    // The answer is false even when the entry was written.
    standin::JournalEntry("unused").Add("position", position).AppendTo(JournalPath());
    return false;
  }
};

#undef UNUSED_SLOT

}  // namespace

extern "C" bool GetAuthInstance(IAuthInstance** instance, const GUID& iid, int reserved) {
  const bool available = standin::DwordSetting(passgate::kInstanceAvailable, 1) != 0;
  // All bytes of the interface id must match, and reserved plays no part in the decision.
  const bool ok = instance != nullptr && std::memcmp(&iid, &kAuthInstanceIid, sizeof(GUID)) == 0 && available;
  // A refused request sets the caller's pointer to null, so no stale value remains there.
  if (instance != nullptr) *instance = ok ? new AuthInstance() : nullptr;
  standin::JournalEntry("GetAuthInstance").AddBool("result", ok).AppendTo(JournalPath());
  return ok;
}
