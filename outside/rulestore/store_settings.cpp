#include "outside/rulestore/store_settings.h"

#include "common/install_locations.h"
#include "common/outside/corekit.h"
#include "common/win/registry.h"
#include "common/win/text_convert.h"
#include "outside/rulestore/settings.h"

namespace rulestore {
namespace {

std::wstring Setting(const wchar_t* name) {
  auto value = engb::ReadHklmString32(GetProductRegistryKey(), name, 1024 * sizeof(wchar_t));
  return value ? *value : std::wstring();
}

}  // namespace

std::string ConfiguredAccessCode() {
  const std::wstring code = Setting(kAccessCodeSetting);
  return code.empty() ? std::string(kDefaultAccessCode) : engb::Utf8FromWide(code);
}

std::wstring DatabasePath() {
  const std::wstring path = Setting(kDatabasePathSetting);
  return path.empty() ? CFilePaths::GetDataFolder() + kDefaultDatabaseFile : path;
}

}  // namespace rulestore
