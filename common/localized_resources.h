// The localized resource library: every user-visible text (and, in the tray
// application, every dialog, menu and icon) lives in Uitext.dll and its
// per-language files "resources\<language>\Uitext.dll.mui".
//
// The language is a product setting, not the Windows language: the locale id
// of the policy database, else "LID" under the product key, else English.
// LoadLocalizedResources picks the best file that exists and loads it as a
// resource-only module; the caller frees it with FreeLibrary (programs keep
// it process-wide, see resource_module.h). The setting is read on every call,
// so a change takes effect at the program's next start.
#pragma once

#include <windows.h>

namespace engb {

// DWORD under the product key: the language index when the policy sets none.
inline constexpr wchar_t kValueLanguageIndex[] = L"LID";

}  // namespace engb

// The language folder of the product's locale, with its leading backslash
// ("\fr-FR"). Also records the language's LANGID (GetUiLanguageId).
const wchar_t* GetLanguageFolder();

// Finds and loads the resource library. path is a scratch buffer of 260
// characters, left holding the last path tried. Null when no candidate exists
// or loads.
HMODULE LoadLocalizedResources(wchar_t* path /* [260] */);

// Tray application: the UI language identifier that the last
// GetLanguageFolder chose (0 before the first call). Dialogs, message boxes
// and popups are created with it.
LANGID GetUiLanguageId();
