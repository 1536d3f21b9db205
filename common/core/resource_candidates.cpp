/*
 * Lists the possible resource files in order of preference and picks one through the caller's
 * exists and load callbacks, so the code here touches no files itself.
 */
#include "common/core/resource_candidates.h"

namespace engb {

std::wstring LanguageResourceFile(std::wstring_view languageFolder) {
  std::wstring file = L"resources";
  // No separator is added: without its leading backslash, de-DE would give "resourcesde-DE".
  file.append(languageFolder);
  file.append(L"\\Uitext.dll.mui");
  return file;
}

ResourceCandidateList ResourceCandidates(std::wstring_view languageFolder) {
  const std::wstring own = LanguageResourceFile(languageFolder);
  // For "\en-US" the first two entries equal the next two, so an English file that fails to load
  // is tried again.
  return {{
      {ResourceBase::ExecutableFolder, own},
      {ResourceBase::InstallFolder, own},
      {ResourceBase::ExecutableFolder, kEnglishResourceFile},
      {ResourceBase::InstallFolder, kEnglishResourceFile},
      {ResourceBase::ExecutableFolder, kNeutralResourceLibrary},
      {ResourceBase::InstallFolder, kNeutralResourceLibrary},
  }};
}

std::optional<std::size_t> ChooseResourceCandidate(const ResourceCandidateList& candidates,
                                                   const std::function<bool(const ResourceCandidate&)>& exists,
                                                   const std::function<bool(const ResourceCandidate&)>& load) {
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (exists(candidates[i]) && load(candidates[i])) return i;
  }
  return std::nullopt;
}

}  // namespace engb
