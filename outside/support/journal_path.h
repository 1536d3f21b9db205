// Where a stand-in journals its calls: its journal setting, else a file of
// that name in the data folder (worked out only then: it takes several
// registry reads).
#pragma once

#include "common/outside/corekit.h"
#include "outside/support/standin_settings.h"

#include <string>

namespace standin {

inline std::wstring JournalPath(const wchar_t* setting, const wchar_t* fileName) {
  return StringSettingOr(setting, [fileName] { return CFilePaths::GetDataFolder() + fileName; });
}

}  // namespace standin
