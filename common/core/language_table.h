// The product's languages: the locale id (an index into a fixed table) gives
// the folder of the language's resource file and the Windows language
// identifier the tray application creates its windows with.
//
// The locale id comes from the policy database, else from the "LID" value of
// the product key, else it is 1 (English); ids outside 1-32 mean English too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace engb {

struct LanguageRow {
  const wchar_t* folder;  // with its leading backslash, e.g. "\fr-FR"
  std::uint16_t langId;
};

// Index 0 ("\Unknown") is never chosen: ResolveLocaleId turns 0 into 1.
inline constexpr std::size_t kLanguageCount = 33;
extern const LanguageRow kLanguageTable[kLanguageCount];

// The row for a locale id: the table's row for 1-32, English ("\en-US",
// 0x0409) for anything else.
const LanguageRow& LanguageForLocaleId(std::int64_t localeId);

// The locale id in effect: the policy's when it is not 0; otherwise the
// "LID" value (1 when it could not be read), and 1 in place of 0.
std::int64_t ResolveLocaleId(int policyLocaleId, std::optional<std::uint32_t> registryLid);

}  // namespace engb
