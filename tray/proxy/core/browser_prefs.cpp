/*
 * Cuts single values out of a preference text by plain searching, without parsing the syntax
 * around them. A number takes two steps: FindFirefoxPreference yields its text and
 * PreferenceNumber converts it. Nothing is kept between calls.
 */
#include "tray/proxy/core/browser_prefs.h"

#include <cstdlib>

namespace engb::detect {

namespace {

constexpr std::size_t kMinOperaValue = 3;
constexpr std::size_t kMaxOperaValue = 197;

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<std::string> FindFirefoxPreference(std::string_view prefs, std::string_view name) {
  // The name in its quotes, so that "network.proxy.http" is not found inside
  // "network.proxy.http_port".
  const std::string quoted = "\"" + std::string(name) + "\"";
  const std::size_t at = prefs.find(quoted);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t comma = prefs.find(',', at + quoted.size());
  if (comma == std::string_view::npos) return std::nullopt;
  const std::size_t close = prefs.find(')', comma + 1);
  if (close == std::string_view::npos) return std::nullopt;

  // For user_pref("network.proxy.http_port", 8080); the slice is " 8080" and the loops below leave
  // "8080".
  std::string_view value = prefs.substr(comma + 1, close - comma - 1);
  while (!value.empty() && IsWhiteSpace(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsWhiteSpace(value.back())) value.remove_suffix(1);
  while (!value.empty() && value.front() == '"') value.remove_prefix(1);
  while (!value.empty() && value.back() == '"') value.remove_suffix(1);
  return std::string(value);
}

std::int16_t PreferenceNumber(const std::string& value) {
  // Text without a leading number gives 0. A port above 32767 turns negative here, 40000 becoming
  // -25536, and regains its value when converted to an unsigned 16-bit type.
  return static_cast<std::int16_t>(std::atoi(value.c_str()));
}

bool IsUsableOperaValue(std::string_view value) {
  return value.size() >= kMinOperaValue && value.size() <= kMaxOperaValue;
}

}  // namespace engb::detect
