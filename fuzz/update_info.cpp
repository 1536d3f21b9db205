// Kiv's answer to "get_update_info" and the version texts the service reads
// from it: the program version ("25.11.9512"), the definitions version
// ("251209-12"), the merge with the definitions data of the last
// "vps_updated" event, and the comparison of version records.
//
// Input: one reply text; it is also read as a program version and as a
// definitions version.
//
// Checks:
//  - update information written back as Kiv writes it (compact JSON) reads
//    to the same values;
//  - a version that reads, written in its plain form, reads to the same
//    numbers;
//  - the merge keeps the later definitions; "newer" is a strict order.
#include "bridge/avcontrol/core/update_info.h"
#include "fuzz/support/fuzz_check.h"
#include "tools/kivsim/core/update_info_reply.h"

#include <algorithm>
#include <cstdio>
#include <string>

using namespace engb;
using namespace engb::avcontrol;

namespace {

// The reply Kiv would write for what the service read.
std::string ReplyOf(const UpdateInfo& info) {
  kivsim::UpdateInfoFields fields;
  fields.streamingUpdatesLatest = info.streamingUpdatesLatest;
  fields.vpsDateCurrent = info.vpsDateCurrent;
  fields.programBuildCurrent = info.programBuildCurrent;
  fields.programVersionCurrent = info.programVersionCurrent;
  fields.programVersionCurrentDate = info.programVersionCurrentDate;
  fields.streamingUpdatesStatus = info.streamingUpdatesStatus;
  fields.vpsVersionCurrent = info.vpsVersionCurrent;
  return kivsim::UpdateInfoReply(fields);
}

bool Same(const UpdateInfo& a, const UpdateInfo& b) {
  return a.streamingUpdatesLatest == b.streamingUpdatesLatest && a.vpsDateCurrent == b.vpsDateCurrent &&
         a.programBuildCurrent == b.programBuildCurrent && a.programVersionCurrent == b.programVersionCurrent &&
         a.programVersionCurrentDate == b.programVersionCurrentDate &&
         a.streamingUpdatesStatus == b.streamingUpdatesStatus && a.vpsVersionCurrent == b.vpsVersionCurrent;
}

void CheckProgramVersion(const std::string& text) {
  const auto version = ParseProgramVersion(text);
  if (!version) return;
  char plain[48];
  std::snprintf(plain, sizeof plain, "%d.%d.%d", version->major, version->minor, version->build);
  const auto again = ParseProgramVersion(plain);
  FUZZ_CHECK(again && again->major == version->major && again->minor == version->minor &&
             again->build == version->build);
}

void CheckDefinitionsVersion(const std::string& text) {
  const auto numbers = ParseDefinitionsVersion(text);
  if (!numbers) return;
  char plain[48];
  std::snprintf(plain, sizeof plain, "%ld-%ld", numbers->major, numbers->incremental);
  const auto again = ParseDefinitionsVersion(plain);
  FUZZ_CHECK(again && again->major == numbers->major && again->incremental == numbers->incremental);
}

void CheckMergeAndOrder(const UpdateInfo& info) {
  const StoredDefinitions stored{info.programVersionCurrentDate, info.programBuildCurrent};
  const MergedDefinitions merged = MergeDefinitions(info, stored);
  FUZZ_CHECK(merged.releaseDate == std::max(info.vpsDateCurrent, stored.releaseDate));
  FUZZ_CHECK(merged.version == (merged.fromStore ? stored.version : info.vpsVersionCurrent));
  FUZZ_CHECK(!MergeDefinitions(info, std::nullopt).fromStore);

  const auto a = ParseDefinitionsVersion(info.vpsVersionCurrent);
  const auto b = ParseDefinitionsVersion(info.programVersionCurrent);
  if (!a || !b) return;
  const VersionNumbers x{a->major, a->incremental, 0, 0}, y{b->major, b->incremental, 0, 0};
  FUZZ_CHECK(!IsNewer(x, x));
  FUZZ_CHECK(!(IsNewer(x, y) && IsNewer(y, x)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckProgramVersion(text);
  CheckDefinitionsVersion(text);
  const auto info = ParseUpdateInfo(text);
  if (!info) return 0;
  const auto again = ParseUpdateInfo(ReplyOf(*info));
  FUZZ_CHECK(again && Same(*again, *info));
  CheckProgramVersion(info->programVersionCurrent);
  CheckDefinitionsVersion(info->vpsVersionCurrent);
  CheckMergeAndOrder(*info);
  return 0;
}
