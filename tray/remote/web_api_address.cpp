/*
 * Tries the policy database, the registry and a built-in constant in turn; an empty value counts
 * as missing, so the search goes on.
 */
#include "tray/remote/web_api_address.h"

#include "common/install_locations.h"
#include "common/outside/rulestore.h"
#include "common/policy_access.h"
#include "common/win/registry.h"
#include "common/win/text_convert.h"
#include "tray/remote/core/remote_settings.h"

namespace {
constexpr DWORD kSettingMaxBytes = 2048 * sizeof(wchar_t);
}

std::string IslWebApiBaseUrl() {
  std::string url;
  {
    // The inner scope ends the database object's life before the registry is read.
    CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbRead, engb::kPolicyDbBusyMs);
    if (db.GetServiceConfiguration(url, engb::remote::kWebApiPolicyName, kServiceRemoteSupport) && !url.empty()) {
      return url;
    }
  }
  const auto setting = engb::ReadHklmString32(GetProductRegistryKey(), engb::remote::kWebApiUrlSetting, kSettingMaxBytes);
  if (setting && !setting->empty()) return engb::Utf8FromWide(*setting);
  return engb::remote::kDefaultWebApiUrl;
}
