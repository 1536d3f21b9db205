/*
 * Builds JSON fragments by joining strings, escaping host, user and agent id on the way. Setting
 * and resetting the override walk the same feature table, so exactly the features that were
 * disabled are handed back.
 */
#include "bridge/avcontrol/core/command_texts.h"

#include "common/core/json_text.h"

#include <openssl/evp.h>

#include <cstdio>
#include <vector>

namespace engb::avcontrol {

namespace {

// In the order the product lists them everywhere.
constexpr const char* kFeatures[] = {
    "alc_shl_disk",       "alc_shl_email",      "alc_shl_http",      "alc_shl_groupware", "alc_shl_docsrv",
    "alc_shl_junk",       "alc_shl_ident",      "alc_cmp_wall",      "alc_cmp_sbox",      "alc_cmp_bootmedia",
    "alc_cmp_siterating", "alc_cmp_safebrowser", "alc_cmp_eraser",    "alc_cmp_brclean",   "alc_cmp_appupdates",
    "alc_cmp_hdguard",    "alc_cmp_dnsguard",   "alc_cmp_vault",     "alc_cmp_lensguard",
};

// Rejects instead of cutting, because a shortened fragment would no longer be valid JSON. The
// limit applies to the finished text, so characters added by escaping count too.
std::optional<std::string> Bounded(const std::string& text, std::size_t limit) {
  if (text.size() > limit) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> SetMirrorData(std::string_view host) {
  return Bounded("\"module\":\"quenvar_business\",\"mirror\":{\"enabled\":true,\"allow_fallback\":true,\"values\":"
                 "[{\"host\":\"" + JsonEscape(host) + "\",\"port\":" + std::to_string(kMirrorPort) + "}]}",
                 511);
}

std::string SetPolicyOverrideData() {
  std::string text = "\"module\": \"quenvar_business\",\"values\": [";
  for (std::size_t i = 0; i < std::size(kFeatures); ++i) {
    if (i > 0) text += ",";
    text += std::string("{\"enabled\":false,\"feature\":\"") + kFeatures[i] + "\"}";
  }
  return text + "]";
}

std::string ResetPolicyOverrideData() {
  std::string text = "\"module\": \"quenvar_business\",\"values\": [";
  for (std::size_t i = 0; i < std::size(kFeatures); ++i) {
    if (i > 0) text += ",";
    text += std::string("\"") + kFeatures[i] + "\"";
  }
  return text + "]";
}

std::optional<std::string> RenewAgentIdData(std::string_view agentId) {
  return Bounded("\"hx_agent_id\": \"" + JsonEscape(agentId) + "\"", 1023);
}

std::string Base64(std::string_view bytes) {
  // Each started group of 3 bytes takes 4 characters, plus one for the terminator EVP_EncodeBlock
  // writes: 4 bytes need 4 * 2 + 1 = 9. Empty input still gets one byte of room and gives an empty
  // string.
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string ProxyData(const ProxyTextInput& input) {
  std::string text = kResetProxyData;
  // An unusable proxy leaves only the module member, with no "proxy" object at all.
  if (!input.usable) return text;
  const int type = input.proxyType >= 4 && input.proxyType <= 7 ? 4 : 0;
  const int authorization = input.authorizationType == 2 ? 1 : input.authorizationType == 3 ? 8 : 0;
  const bool fromPolicy = input.source == 1;
  char numbers[96];
  // The three numbers need at most 57 characters, so 96 bytes suffice. Port 8080, proxy type 5 and
  // authorization 3 give "port": 8080,"proxyType": 4,"AuthorizationType": 8.
  std::snprintf(numbers, sizeof numbers, "\"port\": %d,\"proxyType\": %d,\"AuthorizationType\": %d", input.port, type,
                authorization);
  // For a source other than 1, user and password are still present but empty. The password needs
  // no JSON escaping, as Base64 has neither quotes nor backslashes.
  text += ",\"proxy\": {\"enabled\": true,\"ip\": \"" + JsonEscape(input.host) + "\"," + numbers + ",\"user\": \"" +
          JsonEscape(fromPolicy ? input.user : "") + "\",\"password\": \"" +
          (fromPolicy ? Base64(input.password) : std::string()) + "\"}";
  return text;
}

}  // namespace engb::avcontrol
