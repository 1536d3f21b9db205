/*
 * Creates component objects for callers and lets each one collect its folders and hand out a
 * checker made from them. A caller starts at GetObjectInstance, then calls Initialize, and only
 * after that succeeds does GetTrustChecker give out a checker. The flag, the folder list and the
 * checker are shared state under one mutex. Failures are journaled as well as successes.
 */
#include "outside/engtools/component.h"

#include "common/install_locations.h"
#include "common/outside/corekit.h"
#include "outside/engtools/journal_path.h"
#include "outside/engtools/normalised_path.h"
#include "outside/engtools/settings.h"
#include "outside/support/journal.h"
#include "outside/support/standin_settings.h"

#include <atomic>
#include <cstring>
#include <type_traits>

namespace engtools {
namespace {

// Atomic because components may be created on several threads and no lock covers construction; the
// pre-increment makes the first number 1, the next 2.
std::atomic<std::uint32_t> g_instances{0};

}  // namespace

Component::Component() : instance_(++g_instances) {}

HRESULT Component::Initialize() {
  std::lock_guard<std::mutex> hold(lock_);
  HRESULT result = S_OK;
  // After a success, further calls keep the folders and return S_OK; after a failure, the next
  // call collects them afresh.
  if (!initialized_) {
    std::vector<std::wstring> folders;
    for (const std::wstring& folder : {CFilePaths::GetQuenvarOrZeltoDirectory(),
                                       CFilePaths::GetQuenvarOrZeltoDirectoryX86(), GetInstallDirectory()}) {
      std::wstring normalised = NormaliseForTrust(folder);
      // A folder that cannot be normalised is dropped, so Initialize fails only when none of the
      // three is left.
      if (!normalised.empty()) folders.push_back(std::move(normalised));
    }
    if (folders.empty()) {
      result = E_FAIL;
    } else {
      folders_ = std::move(folders);
      initialized_ = true;
    }
  }
  standin::JournalEntry("Initialize").Add("folders", folders_).Add("result", result).AppendTo(JournalPath());
  return result;
}

HRESULT Component::GetTrustChecker(ITrustChecker** checker) {
  HRESULT result = E_POINTER;
  if (checker != nullptr) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!initialized_) {
      result = E_UNEXPECTED;
      *checker = nullptr;
    } else {
      // Made from a copy of the folders on the first request; later calls return the same pointer.
      // The component keeps ownership, so callers must not delete it.
      if (!checker_) checker_ = std::make_unique<TrustChecker>(folders_);
      *checker = checker_.get();
      result = S_OK;
    }
  }
  standin::JournalEntry("GetTrustChecker").Add("result", result).AppendTo(JournalPath());
  return result;
}

HRESULT Component::GetThirdValue(std::uint32_t* value) {
  const HRESULT result = value != nullptr ? S_OK : E_POINTER;
  if (value != nullptr) *value = instance_;
  standin::JournalEntry("GetThirdValue").Add("value", instance_).Add("result", result).AppendTo(JournalPath());
  return result;
}

HRESULT Component::Slot0() { return UnusedPosition("component", 0); }
HRESULT Component::Slot1() { return UnusedPosition("component", 1); }
HRESULT Component::Slot2() { return UnusedPosition("component", 2); }
HRESULT Component::Slot3() { return UnusedPosition("component", 3); }
HRESULT Component::Slot5() { return UnusedPosition("component", 5); }
HRESULT Component::Slot6() { return UnusedPosition("component", 6); }
HRESULT Component::Slot7() { return UnusedPosition("component", 7); }
HRESULT Component::Slot9() { return UnusedPosition("component", 9); }
HRESULT Component::Slot10() { return UnusedPosition("component", 10); }

}  // namespace engtools

extern "C" __declspec(dllexport) HRESULT GetObjectInstance(const GUID& iid, EngtoolsHolder* holder);
// Stops the build if the export drifts from the function type declared for it.
static_assert(std::is_same_v<decltype(&GetObjectInstance), GetObjectInstanceFn>);

extern "C" HRESULT GetObjectInstance(const GUID& iid, EngtoolsHolder* holder) {
  HRESULT result = E_POINTER;
  if (holder != nullptr) {
    // The interface id is checked first, so a wrong id gives E_NOINTERFACE even when the setting
    // is 0.
    if (std::memcmp(&iid, &kEngtoolsComponentIid, sizeof(GUID)) != 0) {
      result = E_NOINTERFACE;
    } else if (standin::DwordSetting(engtools::kAvailable, 1) == 0) {
      result = E_FAIL;
    } else {
      result = S_OK;
    }
    // A failure clears the caller's pointer, so no stale value is left in the holder.
    holder->component = SUCCEEDED(result) ? new engtools::Component() : nullptr;
  }
  standin::JournalEntry("GetObjectInstance").Add("result", result).AppendTo(engtools::JournalPath());
  return result;
}
