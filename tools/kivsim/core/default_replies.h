// What kivsim answers the service's commands with when the replies file
// says nothing else: {"success": true} for every command, and for the two
// queries whose answers the service reads, a reply that a freshly updated
// antivirus with every protection feature on would give.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace engb::kivsim {

// The built-in reply to a command, when it has one of its own
// ("get_update_info", "get_policy_status"); nothing otherwise.
std::optional<std::string> BuiltInReply(std::string_view command);

// The 19 protection features, in the order the service lists them.
inline constexpr std::array<const char*, 19> kFeatureIds = {
    "alc_shl_disk",       "alc_shl_email",       "alc_shl_http",    "alc_shl_groupware", "alc_shl_docsrv",
    "alc_shl_junk",       "alc_shl_ident",       "alc_cmp_wall",    "alc_cmp_sbox",      "alc_cmp_bootmedia",
    "alc_cmp_siterating", "alc_cmp_safebrowser", "alc_cmp_eraser",  "alc_cmp_brclean",   "alc_cmp_appupdates",
    "alc_cmp_hdguard",    "alc_cmp_dnsguard",    "alc_cmp_vault",   "alc_cmp_lensguard"};

}  // namespace engb::kivsim
