// Kiv's answer to "get_update_info" and the version rules built on it: the
// program version text, the definitions version text and the merge with the
// definitions data that the last "vps_updated" event left behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engb::avcontrol {

struct UpdateInfo {
  std::optional<std::uint64_t> streamingUpdatesLatest;
  std::uint64_t vpsDateCurrent = 0;  // 0 when absent
  std::string programBuildCurrent;
  std::string programVersionCurrent;
  std::uint64_t programVersionCurrentDate = 0;
  bool streamingUpdatesStatus = false;
  std::string vpsVersionCurrent;  // UTF-8
};
// data.update_info of the reply; nothing when it or a required key is
// missing or of another type.
std::optional<UpdateInfo> ParseUpdateInfo(std::string_view reply);

struct ProgramVersion {
  int major = 0;
  int minor = 0;
  int build = 0;
};
// Three decimal numbers, each after skipping exactly one character.
std::optional<ProgramVersion> ParseProgramVersion(std::string_view text);

struct DefinitionsNumbers {
  long major = 0;
  long incremental = 0;
};
// A decimal major number; only when a character follows it, the number
// after that character as the incremental one.
std::optional<DefinitionsNumbers> ParseDefinitionsVersion(std::string_view text);

struct StoredDefinitions {
  std::uint64_t releaseDate = 0;
  std::string version;  // UTF-8
};
struct MergedDefinitions {
  std::uint64_t releaseDate = 0;
  std::string version;
  bool fromStore = false;  // the stored pair was newer
};
// The stored pair replaces both when it is valid and its date is later.
MergedDefinitions MergeDefinitions(const UpdateInfo& info, const std::optional<StoredDefinitions>& stored);

// A version record's numbers, compared as signed numbers on major, then
// incremental, then the two further fields.
struct VersionNumbers {
  long major = 0;
  long incremental = 0;
  long revision = 0;
  long patch = 0;
};
bool IsNewer(const VersionNumbers& candidate, const VersionNumbers& stored);

}  // namespace engb::avcontrol
