/*
 * Compares the versions Kiv reports with the ones in the policy database and passes a record to
 * the authentication instance when it calls for a report. CheckVersion drives the flow: it reads
 * the stored records, fills a parser through GetUpdateInfo, then has the parser build record 1 for
 * the program and record 3 for the definitions. Both record builders read the info_ that
 * GetUpdateInfo filled, so that call has to succeed first.
 */
#include "bridge/avcontrol/version_check.h"

#include "bridge/avcontrol/agent_key.h"
#include "bridge/channel/http_server.h"
#include "bridge/channel/outgoing_client.h"
#include "common/logging.h"
#include "common/outside/rulestore.h"
#include "common/policy_access.h"
#include "common/win/text_convert.h"

#include <ctime>

using namespace engb::avcontrol;

namespace {

// Two records without a date count as equal, while one with a date and one without count as
// different. The date fields are compared only when both records have them.
bool SameDate(const CDeviceSubserviceVersion& a, const CDeviceSubserviceVersion& b) {
  SIMPLE_DATETIME x{}, y{};
  const bool hasA = a.GetDate(x);
  const bool hasB = b.GetDate(y);
  if (hasA != hasB) return false;
  return !hasA || (x.year == y.year && x.month == y.month && x.day == y.day && x.hour == y.hour &&
                   x.minute == y.minute && x.second == y.second);
}

// A change in either direction counts, so a program that went back to an older version is reported
// too. The definitions go through IsNewer instead.
bool Differs(const CDeviceSubserviceVersion& a, const CDeviceSubserviceVersion& b) {
  return a.GetMajor() != b.GetMajor() || a.GetMinor() != b.GetMinor() || a.GetBuild() != b.GetBuild() ||
         a.GetRevision() != b.GetRevision() || a.GetPatch() != b.GetPatch() || !SameDate(a, b);
}

// Takes the incremental number rather than minor and build, because definitions records are set
// from major and incremental.
VersionNumbers Numbers(const CDeviceSubserviceVersion& v) {
  return {v.GetMajor(), v.GetIncremental(), v.GetRevision(), v.GetPatch()};
}

}  // namespace

bool CGetUpdateInfoFromKiv::GetUpdateInfo(CHttpServer* server, CGetUpdateInfoFromKiv* parser) {
  // The client is built before the arguments are checked, so the null server has to be handled
  // here as well.
  COutgoingClient client(server != nullptr ? server->stopping() : nullptr);
  // The null tests must stay ahead of the command, which dereferences server.
  if (parser == nullptr || server == nullptr || !client.Command(&server->crypto(), "get_update_info", "")) {
    LogMessage("get_update_info failed");
    return false;
  }
  const auto info = ParseUpdateInfo(client.Reply());
  if (!info) {
    LogMessage("get_update_info parsing failed");
    return false;
  }
  // Assigned only after a complete parse, so a failed call leaves the parser's earlier information
  // untouched.
  parser->info_ = *info;
  return true;
}

bool CGetUpdateInfoFromKiv::ProgramVersionRecord(CDeviceSubserviceVersion* record) const {
  LogMessage("PgmVersion = %s", info_.programVersionCurrent.c_str());
  const auto version = ParseProgramVersion(info_.programVersionCurrent);
  if (!version || record == nullptr) return false;
  LogMessage("Major = %d, Minor = %d, Build = %d", version->major, version->minor, version->build);
  record->Set(1, version->major, version->minor, version->build);
  return true;
}

bool CGetUpdateInfoFromKiv::DefinitionsVersionRecord(CDeviceSubserviceVersion* record) {
  const MergedDefinitions merged = MergeDefinitions(info_, ReadDefinitionsRelease());
  // Kept before any parsing, so definitionsVersion() returns the merged text even when record is
  // null or the text yields no numbers.
  definitionsVersion_ = merged.version;
  if (merged.fromStore) LogMessage("vps_updated is newer than get_update_info");
  const std::wstring version = engb::WideFromUtf8(merged.version);
  LogMessage("get_update_info.vps_version_current/vps_updated.current_version: %S", version.c_str());
  LogMessage("get_update_info.vps_date_current/vps_updated.release_date: %I64d",
             static_cast<long long>(merged.releaseDate));
  bool set = false;
  if (record != nullptr) {
    if (const auto numbers = ParseDefinitionsVersion(merged.version)) {
      LogMessage("Major = %d, Incremental = %d", static_cast<int>(numbers->major),
                 static_cast<int>(numbers->incremental));
      record->Set(3, static_cast<int>(numbers->major), static_cast<int>(numbers->incremental));
      set = true;
    }
  }
  // A release date of 0 means that no date is known, and the record's date is then left alone.
  if (merged.releaseDate != 0) {
    const __time64_t time = static_cast<__time64_t>(merged.releaseDate);
    std::tm utc{};
    if (::_gmtime64_s(&utc, &time) == 0) {
      SIMPLE_DATETIME date;
      // The tm structure counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0
      // becomes year 2024, month 1. The time is taken as UTC.
      date.year = utc.tm_year + 1900;
      date.month = utc.tm_mon + 1;
      date.day = utc.tm_mday;
      date.hour = utc.tm_hour;
      date.minute = utc.tm_min;
      date.second = utc.tm_sec;
      LogMessage("vps_date_current: %d-%02d-%02d %02d:%02d:%02d", date.year, date.month, date.day, date.hour,
                 date.minute, date.second);
      // Either part is enough for success: a record with only a date, or with only version
      // numbers, still returns true.
      if (record != nullptr && record->Set(3, date)) set = true;
    }
  }
  return set;
}

bool CheckVersion(CHttpServer* server, IAuthInstance* auth) {
  if (server == nullptr || auth == nullptr) return false;
  CDeviceSubserviceVersion storedProgram, storedDefinitions;
  {
    // The inner scope ends the database access before the exchange with Kiv starts, so the
    // database is not held open while waiting for a reply.
    CPolicyDB db(engb::PolicyAccessCode().c_str(), kPolicyDbRead, engb::kPolicyDbBusyMs);
    db.GetDeviceSubserviceVersion(storedProgram, 1);
    db.GetDeviceSubserviceVersion(storedDefinitions, 3);
    db.CloseDB();
  }
  CGetUpdateInfoFromKiv parser;
  if (!CGetUpdateInfoFromKiv::GetUpdateInfo(server, &parser)) {
    LogMessage("GetVersionInfoFromKiv failed");
    return false;
  }
  CDeviceSubserviceVersion program;
  if (parser.ProgramVersionRecord(&program) && Differs(program, storedProgram)) auth->ReportSubserviceVersion(&program);
  CDeviceSubserviceVersion definitions;
  // Numbers carries no date, so a changed release date alone does not lead to a report.
  if (parser.DefinitionsVersionRecord(&definitions) && IsNewer(Numbers(definitions), Numbers(storedDefinitions))) {
    auth->ReportSubserviceVersion(&definitions);
  }
  return true;
}
