/*
 * Picks one source of settings from the flags byte and one host and port from a proxy list,
 * without touching the registry itself.
 */
#include "tray/proxy/core/ie_settings_rules.h"

namespace engb::detect {

namespace {

constexpr int kDirectBit = 0x01;
constexpr int kManualBit = 0x02;
constexpr int kScriptBit = 0x04;
constexpr int kAutoDetectBit = 0x08;
constexpr std::string_view kHttpEntry = "http=";

}  // namespace

IeConnection ConnectionFromFlags(std::uint8_t flags) {
  // 0x09 leaves 0x08, which selects auto-detection; 0x07 leaves 0x06, where the manual bit is
  // tested first.
  const int requested = static_cast<int>(flags) - kDirectBit;
  if (requested == 0) return IeConnection::Direct;
  if (requested & kManualBit) return IeConnection::Manual;
  if (requested & kScriptBit) return IeConnection::Script;
  if (requested & kAutoDetectBit) return IeConnection::AutoDetect;
  return IeConnection::Manual;
}

HostAndPort ParseProxyServer(std::string_view value) {
  // "ftp=a:21;http=b:8080" is reduced to "b:8080".
  if (const std::size_t http = value.find(kHttpEntry); http != std::string_view::npos) {
    value.remove_prefix(http + kHttpEntry.size());
  }
  // The entry ends at the next ";": what follows belongs to other protocols.
  return SplitHostPort(value.substr(0, value.find(';')));
}

}  // namespace engb::detect
