/*
 * Examines URLs as plain text, searching for fixed characters and substrings without decoding or
 * validating them. ScriptFileName goes furthest, turning a URL into a local name with the help of
 * IsReservedDeviceName.
 */
#include "tray/proxy/core/url_text.h"

#include "common/core/ascii_text.h"

#include <algorithm>

namespace engb::detect {

namespace {

constexpr std::string_view kFileScheme = "file:/";
// The closing "/" keeps a longer port such as 41580 from matching.
constexpr std::string_view kLocalMirrorPort = ":4158/";
constexpr std::string_view kLocalAgentPort = ":30861/";
constexpr std::string_view kNotInFileNames = "<>:\"/\\|?*";

bool IsReservedDeviceName(std::string_view name) {
  // The device name counts up to the first dot ("nul.pac" is NUL too).
  const std::string_view base = name.substr(0, name.find('.'));
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (EqualsNoCase(base, device)) return true;
  }
  // Exactly one digit must follow: "com1.pac" is reserved, "com10.pac" is not.
  if (base.size() == 4 && (EqualsNoCase(base.substr(0, 3), "COM") || EqualsNoCase(base.substr(0, 3), "LPT"))) {
    return base[3] >= '0' && base[3] <= '9';
  }
  return false;
}

}  // namespace

std::string HostOfUrl(std::string_view url) {
  const std::size_t slashes = url.find("//");
  const std::size_t start = slashes == std::string_view::npos ? 0 : slashes + 2;
  const std::size_t end = url.find_first_of("/:", start);
  return std::string(url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::optional<std::string> ScriptFileName(std::string_view url) {
  const std::size_t separator = url.find_last_of("/\\");
  if (separator == std::string_view::npos) return std::nullopt;
  std::string name(url.substr(separator + 1));
  for (char& c : name) {
    // Without the cast, bytes above 0x7F would be negative where char is signed and count as
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20 || kNotInFileNames.find(c) != std::string_view::npos) c = '_';
  }
  // all_of is true for an empty range, so a URL ending in "/" also gives the empty name, which is
  // distinct from nullopt.
  if (std::all_of(name.begin(), name.end(), [](char c) { return c == '.'; })) return std::string();
  if (IsReservedDeviceName(name)) name.insert(0, "_");
  return name;
}

bool IsFileUrl(std::string_view url) { return url.substr(0, kFileScheme.size()) == kFileScheme; }

bool BypassesSharedProxy(std::string_view url) {
  return url.find(kLocalMirrorPort) != std::string_view::npos || url.find(kLocalAgentPort) != std::string_view::npos;
}

}  // namespace engb::detect
