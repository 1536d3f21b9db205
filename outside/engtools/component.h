// The component object of the Engtools stand-in. Position 4 reads the
// trusted folders (the antivirus folder in both Program Files views and the
// product's installation folder, from the utility library's settings);
// position 8 then hands out the trust checker made from them; position 11
// gives the component's instance number (counting from 1 in each process).
// A component lives until the process ends.
#pragma once

#include "common/outside/engtools.h"
#include "outside/engtools/trust_checker.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engtools {

class Component final : public IEngtoolsComponent {
 public:
  Component();

  HRESULT Initialize() override;
  HRESULT GetTrustChecker(ITrustChecker** checker) override;
  HRESULT GetThirdValue(std::uint32_t* value) override;

  HRESULT Slot0() override;
  HRESULT Slot1() override;
  HRESULT Slot2() override;
  HRESULT Slot3() override;
  HRESULT Slot5() override;
  HRESULT Slot6() override;
  HRESULT Slot7() override;
  HRESULT Slot9() override;
  HRESULT Slot10() override;

 private:
  const std::uint32_t instance_;
  std::mutex lock_;
  bool initialized_ = false;                // guarded by lock_
  std::vector<std::wstring> folders_;       // guarded by lock_
  std::unique_ptr<TrustChecker> checker_;   // guarded by lock_; made once
};

}  // namespace engtools
