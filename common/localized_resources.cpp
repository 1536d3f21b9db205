#include "common/localized_resources.h"

#include "common/core/language_table.h"
#include "common/core/resource_candidates.h"
#include "common/install_locations.h"
#include "common/outside/rulestore.h"
#include "common/policy_access.h"
#include "common/win/module_path.h"
#include "common/win/registry.h"

#include <io.h>

#include <atomic>
#include <cwchar>

using namespace engb;

namespace {

std::atomic<LANGID> g_uiLanguage{0};

// The policy's locale id; 0 when the policy library is not installed, the
// database cannot be opened or sets no locale.
int PolicyLocaleId() {
  int localeId = 0;
  if (!IsPolicyLibraryPresent()) return localeId;
  CAccount account;
  CPolicyDB db(PolicyAccessCode().c_str(), kPolicyDbRead, kPolicyDbBusyMs);
  db.GetLocaleId(&localeId);
  return localeId;
}

// Writes text into the 260-character path buffer; false (and the buffer
// unchanged) when it does not fit.
bool PutPath(wchar_t* path, const std::wstring& text) {
  if (text.size() >= kPathChars) return false;
  std::wmemcpy(path, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

const wchar_t* GetLanguageFolder() {
  const int policyLocaleId = PolicyLocaleId();
  std::optional<std::uint32_t> lid;
  if (policyLocaleId == 0) lid = ReadHklmDword32(GetProductRegistryKey(), kValueLanguageIndex);
  const LanguageRow& language = LanguageForLocaleId(ResolveLocaleId(policyLocaleId, lid));
  g_uiLanguage = language.langId;
  return language.folder;
}

HMODULE LoadLocalizedResources(wchar_t* path) {
  wchar_t scratch[kPathChars] = L"";
  if (path == nullptr) path = scratch;
  const std::wstring executableFolder = FolderOf(GetModulePath());

  auto exists = [&](const ResourceCandidate& candidate) {
    if (candidate.base == ResourceBase::InstallFolder) {
      return FindInInstallDirectory(path, candidate.relative.c_str());
    }
    // Without the executable's folder the name would be taken relative to
    // the current directory.
    return !executableFolder.empty() && PutPath(path, executableFolder + candidate.relative) &&
           ::_waccess(path, 0) == 0;
  };
  unique_hmodule module;
  auto load = [&](const ResourceCandidate&) {
    module.reset(::LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    return static_cast<bool>(module);
  };
  ChooseResourceCandidate(ResourceCandidates(GetLanguageFolder()), exists, load);
  return module.release();
}

LANGID GetUiLanguageId() { return g_uiLanguage; }
