// Settings of remote support and their defaults, in one place.
//
// The web API address comes from the policy ("isl_web_api" of the remote
// support service); when the policy has none, the value kWebApiUrlSetting
// under the product key (32-bit view) names it, and without that value the
// built-in default below applies.
#pragma once

namespace engb::remote {

// The policy's service configuration that names the web API address
// (service id kServiceRemoteSupport).
inline constexpr char kWebApiPolicyName[] = "isl_web_api";

// Registry value under the product key: the web API address used when the
// policy has none.
inline constexpr wchar_t kWebApiUrlSetting[] = L"RemoteSupportWebApiUrl";
// The remote-support vendor's public web API (version folder 1).
inline constexpr char kDefaultWebApiUrl[] = "https://www.islonline.net/api/v1/";

// Fills the key and the IV of the password cipher up to their lengths; the
// party that encrypts the descriptors uses the same character.
inline constexpr char kKeyFiller = '0';

}  // namespace engb::remote
