/*
 * Turns Kiv's update reply and version texts into typed values, and ranks definitions and version
 * records by age. The parsers return a filled value or nothing, so a caller must test the result
 * before using it. The parsed reply supplies the date and version text that MergeDefinitions
 * weighs against the stored pair. No state is kept between calls.
 */
#include "bridge/avcontrol/core/update_info.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <string>

namespace engb::avcontrol {

namespace {

// strtol on a piece of text: the number and where it stopped; nothing when
// no digit was read.
std::optional<long> ReadNumber(const std::string& text, std::size_t* at) {
  const char* start = text.c_str() + *at;
  char* end = nullptr;
  const long value = std::strtol(start, &end, 10);
  // strtol leaves end at the start when it finds no number; *at then stays where it was.
  if (end == start) return std::nullopt;
  *at += static_cast<std::size_t>(end - start);
  return value;
}

}  // namespace

std::optional<UpdateInfo> ParseUpdateInfo(std::string_view reply) {
  rapidjson::Document document;
  // The size is passed along because a string_view need not end in a zero byte.
  document.Parse(reply.data(), reply.size());
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  const auto data = document.FindMember("data");
  if (data == document.MemberEnd() || !data->value.IsObject()) return std::nullopt;
  const auto infoMember = data->value.FindMember("update_info");
  if (infoMember == data->value.MemberEnd() || !infoMember->value.IsObject()) return std::nullopt;
  // This reference and the pointers from get point into document, so they hold only while it
  // lives; the texts are copied out below.
  const rapidjson::Value& info = infoMember->value;
  auto get = [&info](const char* name) -> const rapidjson::Value* {
    const auto m = info.FindMember(name);
    return m == info.MemberEnd() ? nullptr : &m->value;
  };

  UpdateInfo parsed;
  // These two values are optional: a missing or wrongly typed one keeps its default and does not
  // reject the reply.
  if (auto v = get("streaming_updates_latest"); v != nullptr && v->IsUint64()) parsed.streamingUpdatesLatest = v->GetUint64();
  if (auto v = get("vps_date_current"); v != nullptr && v->IsUint64()) parsed.vpsDateCurrent = v->GetUint64();
  const rapidjson::Value* build = get("program_build_current");
  const rapidjson::Value* version = get("program_version_current");
  const rapidjson::Value* versionDate = get("program_version_current_date");
  const rapidjson::Value* streaming = get("streaming_updates_status");
  const rapidjson::Value* vpsVersion = get("vps_version_current");
  // Each null test stands before its type test, since get returns null for an absent key.
  if (build == nullptr || !build->IsString() || version == nullptr || !version->IsString() || versionDate == nullptr ||
      !versionDate->IsUint64() || streaming == nullptr || !streaming->IsBool() || vpsVersion == nullptr ||
      !vpsVersion->IsString()) {
    return std::nullopt;
  }
  parsed.programBuildCurrent.assign(build->GetString(), build->GetStringLength());
  parsed.programVersionCurrent.assign(version->GetString(), version->GetStringLength());
  parsed.programVersionCurrentDate = versionDate->GetUint64();
  parsed.streamingUpdatesStatus = streaming->GetBool();
  parsed.vpsVersionCurrent.assign(vpsVersion->GetString(), vpsVersion->GetStringLength());
  return parsed;
}

std::optional<ProgramVersion> ParseProgramVersion(std::string_view text) {
  const std::string s(text);
  std::size_t at = 0;
  ProgramVersion version;
  const auto major = ReadNumber(s, &at);
  // A separator must follow, whatever character it is. For "12.3.456" at is 2 after the major
  // number, 3 after the skip, and 5 at the start of the build number.
  if (!major || at >= s.size()) return std::nullopt;
  ++at;
  const auto minor = ReadNumber(s, &at);
  if (!minor || at >= s.size()) return std::nullopt;
  ++at;
  const auto build = ReadNumber(s, &at);
  // Text after the third number is ignored.
  if (!build) return std::nullopt;
  version.major = static_cast<int>(*major);
  version.minor = static_cast<int>(*minor);
  version.build = static_cast<int>(*build);
  return version;
}

std::optional<DefinitionsNumbers> ParseDefinitionsVersion(std::string_view text) {
  const std::string s(text);
  char* end = nullptr;
  const long major = std::strtol(s.c_str(), &end, 10);
  if (end == nullptr || *end == '\0') return std::nullopt;
  // The check above makes end + 1 at worst the terminating zero, so "57-" gives 57 and 0, while
  // "57-12" gives 57 and 12.
  return DefinitionsNumbers{major, std::strtol(end + 1, nullptr, 10)};
}

MergedDefinitions MergeDefinitions(const UpdateInfo& info, const std::optional<StoredDefinitions>& stored) {
  // On equal dates Kiv's own pair stays. An absent date in the reply counts as 0, so a stored pair
  // with a later date wins.
  if (stored && stored->releaseDate > info.vpsDateCurrent) return {stored->releaseDate, stored->version, true};
  return {info.vpsDateCurrent, info.vpsVersionCurrent, false};
}

bool IsNewer(const VersionNumbers& candidate, const VersionNumbers& stored) {
  // The first field that differs decides; equal records are not newer.
  if (candidate.major != stored.major) return candidate.major > stored.major;
  if (candidate.incremental != stored.incremental) return candidate.incremental > stored.incremental;
  if (candidate.revision != stored.revision) return candidate.revision > stored.revision;
  return candidate.patch > stored.patch;
}

}  // namespace engb::avcontrol
