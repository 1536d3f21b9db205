/*
 * Judges an image path by bringing it into the same normalised form as the stored folders and
 * testing whether it lies inside one of them.
 */
#include "outside/engtools/trust_checker.h"

#include "outside/engtools/core/trust_path.h"
#include "outside/engtools/journal_path.h"
#include "outside/engtools/normalised_path.h"
#include "outside/support/journal.h"

namespace engtools {

HRESULT TrustChecker::CheckFile(const wchar_t* imagePath) {
  HRESULT result = E_INVALIDARG;
  if (imagePath != nullptr && *imagePath != L'\0') {
    const std::wstring normalised = NormaliseForTrust(imagePath);
    // A path that cannot be normalised counts as outside: S_FALSE, not an error. With folder
    // C:\AV\, the path C:\AV\..\X\a.exe becomes C:\X\A.EXE and is outside too.
    result = !normalised.empty() && IsInsideAnyFolder(normalised, folders_) ? S_OK : S_FALSE;
  }
  standin::JournalEntry("CheckFile").Add("path", imagePath).Add("result", result).AppendTo(JournalPath());
  return result;
}

HRESULT TrustChecker::Slot0() { return UnusedPosition("checker", 0); }
HRESULT TrustChecker::Slot1() { return UnusedPosition("checker", 1); }
HRESULT TrustChecker::Slot2() { return UnusedPosition("checker", 2); }
HRESULT TrustChecker::Slot3() { return UnusedPosition("checker", 3); }

}  // namespace engtools
