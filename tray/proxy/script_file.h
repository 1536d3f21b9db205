// Where a proxy auto-configuration script is downloaded to:
//   <local application data>\Quenvar Software\Halvorn\Temp\<name>
// with the name taken from the script's URL (ScriptFileName). The folders
// are created as needed. A file stays until the next request for the same
// name replaces it.
#pragma once

#include <optional>
#include <string>

namespace engb::detect {

// Empty when the URL has neither "/" nor "\" or the folder is unknown.
std::optional<std::wstring> ScriptFilePath(const std::string& scriptUrl);

}  // namespace engb::detect
