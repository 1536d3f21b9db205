// Where the localized resource library is looked for, and in which order.
//
// Two base folders are searched: the running executable's folder and the
// product's installation folder (both end with a backslash). The language's
// own file comes first, then the English file, then the language-neutral
// library; each in the executable's folder before the installation folder.
// The first candidate whose file exists and loads is used.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engb {

enum class ResourceBase { ExecutableFolder, InstallFolder };

struct ResourceCandidate {
  ResourceBase base;
  std::wstring relative;  // below the base folder, e.g. "resources\de-DE\Uitext.dll.mui"
};

inline constexpr std::size_t kResourceCandidateCount = 6;
using ResourceCandidateList = std::array<ResourceCandidate, kResourceCandidateCount>;

inline constexpr wchar_t kEnglishResourceFile[] = L"resources\\en-US\\Uitext.dll.mui";
inline constexpr wchar_t kNeutralResourceLibrary[] = L"resources\\Uitext.dll";

// "resources" + languageFolder + "\Uitext.dll.mui"; languageFolder starts
// with a backslash ("\de-DE").
std::wstring LanguageResourceFile(std::wstring_view languageFolder);

// The six candidates in the order they are tried.
ResourceCandidateList ResourceCandidates(std::wstring_view languageFolder);

// Walks the candidates in order; a candidate is tried (load) only when its
// file exists (exists). The index of the first one that loaded, or nothing.
std::optional<std::size_t> ChooseResourceCandidate(const ResourceCandidateList& candidates,
                                                   const std::function<bool(const ResourceCandidate&)>& exists,
                                                   const std::function<bool(const ResourceCandidate&)>& load);

}  // namespace engb
