#include "outside/rulestore/store_settings.h"

#include "common/install_locations.h"
#include "common/outside/corekit.h"
#include "common/policy_access.h"
#include "common/win/registry.h"
#include "outside/rulestore/settings.h"

namespace rulestore {
namespace {

std::wstring Setting(const wchar_t* name) {
  auto value = engb::ReadHklmString32(GetProductRegistryKey(), name, 1024 * sizeof(wchar_t));
  return value ? *value : std::wstring();
}

}  // namespace

std::string ConfiguredAccessCode() { return engb::PolicyAccessCode(); }

std::wstring DatabasePath() {
  const std::wstring path = Setting(kDatabasePathSetting);
  return path.empty() ? CFilePaths::GetDataFolder() + kDefaultDatabaseFile : path;
}

}  // namespace rulestore
