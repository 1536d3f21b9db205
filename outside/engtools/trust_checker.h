// The trust checker handed out by the component: judges image paths against
// the trusted folders it was made with. Immutable, so CheckFile may run on
// several threads at once.
#pragma once

#include "common/outside/engtools.h"

#include <string>
#include <vector>

namespace engtools {

class TrustChecker final : public ITrustChecker {
 public:
  // folders: normalised (NormaliseForTrust) trusted folders.
  explicit TrustChecker(std::vector<std::wstring> folders) : folders_(std::move(folders)) {}
  ~TrustChecker() = default;

  // S_OK when trusted, S_FALSE when not, E_INVALIDARG for a null or empty path.
  HRESULT CheckFile(const wchar_t* imagePath) override;

  HRESULT Slot0() override;
  HRESULT Slot1() override;
  HRESULT Slot2() override;
  HRESULT Slot3() override;

 private:
  const std::vector<std::wstring> folders_;
};

}  // namespace engtools
