/*
 * Saves numbers as eight little-endian bytes and the version as wide text, converting from and to
 * UTF-8 at this border. Both writers go through OpenForWriting, which may create the key; the
 * reader never creates it and gives a result only when both release values can be read.
 */
#include "bridge/avcontrol/agent_key.h"

#include "common/install_locations.h"
#include "common/win/text_convert.h"
#include "common/win/unique_handle.h"

#include <cstring>

using engb::unique_hkey;

namespace {

constexpr wchar_t kLastUpdateTime[] = L"LUT";
constexpr wchar_t kReleaseDate[] = L"VRD";
constexpr wchar_t kDefinitionsVersion[] = L"VCV";
constexpr DWORD kVersionChars = 256;

// The key with full access, made (read and write) when it is missing.
unique_hkey OpenForWriting() {
  unique_hkey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, GetProductRegistryKey(), 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, key.put()) ==
      ERROR_SUCCESS) {
    return key;
  }
  ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, GetProductRegistryKey(), 0, nullptr, 0,
                    KEY_READ | KEY_WRITE | KEY_WOW64_32KEY, nullptr, key.put(), nullptr);
  // The create call can fail too, so both writers test this handle before they use it.
  return key;
}

bool SetBinary64(HKEY key, const wchar_t* name, std::uint64_t value) {
  unsigned char bytes[8];
  // 258 (0x0102) becomes 02 01 followed by six zero bytes.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));  // little-endian
  return ::RegSetValueExW(key, name, 0, REG_BINARY, bytes, sizeof bytes) == ERROR_SUCCESS;
}

}  // namespace

bool WriteLastUpdateTime(std::int64_t time) {
  unique_hkey key = OpenForWriting();
  return key && SetBinary64(key.get(), kLastUpdateTime, static_cast<std::uint64_t>(time));
}

bool WriteDefinitionsRelease(std::uint64_t releaseDate, const std::string& versionUtf8) {
  unique_hkey key = OpenForWriting();
  if (!key || !SetBinary64(key.get(), kReleaseDate, releaseDate)) return false;
  const std::wstring version = engb::WideFromUtf8(versionUtf8);
  // The size is in bytes and covers the terminator: a three-character version is written as 8
  // bytes.
  return ::RegSetValueExW(key.get(), kDefinitionsVersion, 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                          static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

std::optional<engb::avcontrol::StoredDefinitions> ReadDefinitionsRelease() {
  unique_hkey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, GetProductRegistryKey(), 0, KEY_READ | KEY_WOW64_32KEY, key.put()) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  unsigned char bytes[8] = {};
  DWORD type = 0;
  DWORD size = sizeof bytes;
  // The query fails for a value longer than the eight bytes offered, so size stays within the
  // array for the loop below.
  if (::RegQueryValueExW(key.get(), kReleaseDate, nullptr, &type, bytes, &size) != ERROR_SUCCESS ||
      type != REG_BINARY) {
    return std::nullopt;
  }
  wchar_t version[kVersionChars + 1] = L"";
  // One character less than the buffer is offered, so the last one stays zero and ends the text
  // even when the stored value has no terminator.
  DWORD versionBytes = kVersionChars * sizeof(wchar_t);
  if (::RegQueryValueExW(key.get(), kDefinitionsVersion, nullptr, nullptr, reinterpret_cast<BYTE*>(version),
                         &versionBytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  engb::avcontrol::StoredDefinitions stored;
  // A shorter value works too: the bytes 02 01 alone contribute 2 + 256 = 258.
  for (DWORD i = 0; i < size; ++i) stored.releaseDate |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  stored.version = engb::Utf8FromWide(version);
  return stored;
}
