#include "bridge/channel/engtools_holder.h"

#include "common/win/module_path.h"
#include "common/win/proc_address.h"

#include <mutex>

// Interface of the antivirus product's utility library as the trust check
// uses it (positions counted from 0).
struct IEngtoolsChecker {
  virtual long Slot0() = 0;
  virtual long Slot1() = 0;
  virtual long Slot2() = 0;
  virtual long Slot3() = 0;
  virtual long CheckFile(const wchar_t* imagePath) = 0;  // 4: 0 = trusted
};

struct IEngtoolsComponent {
  virtual long Slot0() = 0;
  virtual long Slot1() = 0;
  virtual long Slot2() = 0;
  virtual long Slot3() = 0;
  virtual long Initialize() = 0;  // 4
  virtual long Slot5() = 0;
  virtual long Slot6() = 0;
  virtual long Slot7() = 0;
  virtual long GetChecker(IEngtoolsChecker** checker) = 0;  // 8
  virtual long Slot9() = 0;
  virtual long Slot10() = 0;
  virtual long GetValue(unsigned long* value) = 0;  // 11
};

struct EngtoolsHolder {
  IEngtoolsComponent* component = nullptr;
  IEngtoolsChecker* checker = nullptr;
  bool initialised = false;
  unsigned long value = 0;
};

namespace {

// {B2E7049A-3F61-4D8C-A5E2-90C1F7D3B826}
constexpr GUID kEngtoolsIid = {0xB2E7049A, 0x3F61, 0x4D8C, {0xA5, 0xE2, 0x90, 0xC1, 0xF7, 0xD3, 0xB8, 0x26}};
using GetObjectInstanceFn = long (*)(const GUID& iid, EngtoolsHolder* holder);

std::mutex g_lock;
EngtoolsHolder g_holder;

bool Initialise() {
  if (g_holder.initialised) return true;
  static HMODULE library = nullptr;
  static GetObjectInstanceFn getObjectInstance = nullptr;
  if (library == nullptr) {
    library = ::LoadLibraryW((engb::FolderOf(engb::GetModulePath()) + L"Engtools.dll").c_str());
  }
  if (getObjectInstance == nullptr) getObjectInstance = engb::GetProc<GetObjectInstanceFn>(library, "GetObjectInstance");
  if (getObjectInstance == nullptr || getObjectInstance(kEngtoolsIid, &g_holder) < 0 || g_holder.component == nullptr) {
    return false;
  }
  if (g_holder.component->Initialize() < 0 || g_holder.component->GetChecker(&g_holder.checker) < 0 ||
      g_holder.checker == nullptr || g_holder.component->GetValue(&g_holder.value) < 0) {
    return false;
  }
  g_holder.initialised = true;
  return true;
}

}  // namespace

bool TrustedByAntivirus(const wchar_t* imagePath) {
  std::lock_guard<std::mutex> guard(g_lock);
  return Initialise() && g_holder.checker->CheckFile(imagePath) == 0;
}
