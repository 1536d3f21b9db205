/*
 * Asks the antivirus library about an image path, loading the library beside the service
 * executable on first use. One lock covers both set-up and check, so callers on different threads
 * take turns.
 */
#include "bridge/channel/engtools_holder.h"

#include "common/outside/engtools.h"
#include "common/win/module_path.h"
#include "common/win/proc_address.h"

#include <mutex>

namespace {

// The holder lives for the whole process, like the library it came from.
std::mutex g_lock;
EngtoolsHolder g_holder;
HMODULE g_library = nullptr;
GetObjectInstanceFn g_getObjectInstance = nullptr;

bool Initialise() {
  if (g_holder.initialised) return true;
  // The library handle and the export are kept once found, so a retry after a failed set-up goes
  // on from there.
  if (g_library == nullptr) {
    g_library = ::LoadLibraryW((engb::FolderOf(engb::GetModulePath()) + kEngtoolsLibraryName).c_str());
  }
  if (g_getObjectInstance == nullptr) {
    g_getObjectInstance = engb::GetProc<GetObjectInstanceFn>(g_library, kGetObjectInstanceExport);
  }
  if (g_getObjectInstance == nullptr || g_getObjectInstance(kEngtoolsComponentIid, &g_holder) < 0 ||
      g_holder.component == nullptr) {
    return false;
  }
  if (g_holder.component->Initialize() < 0 || g_holder.component->GetTrustChecker(&g_holder.checker) < 0 ||
      g_holder.checker == nullptr || g_holder.component->GetThirdValue(&g_holder.thirdValue) < 0) {
    return false;
  }
  g_holder.initialised = true;
  return true;
}

}  // namespace

bool TrustedByAntivirus(const wchar_t* imagePath) {
  std::lock_guard<std::mutex> guard(g_lock);
  // The checker is reached only after set-up has succeeded; a result of 0 means accepted.
  return Initialise() && g_holder.checker->CheckFile(imagePath) == 0;
}
