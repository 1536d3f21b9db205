/*
 * Turns the device's open remote sessions into display rows in two steps. BuildSessionList gathers
 * the descriptors and has inactive ones dropped; SessionRows then parses each descriptor into
 * name, start and duration. The caller passes the time in, so rows built in one call share one
 * clock value.
 */
#include "tray/remote/session_list.h"

#include "common/win/text_convert.h"
#include "tray/remote/core/session_columns.h"
#include "tray/remote/core/session_descriptor.h"
#include "tray/remote/isl_web_api.h"

#include <time.h>
#include <wchar.h>

#include <iterator>

using namespace engb::remote;

std::vector<std::string> BuildSessionList(CReportingConnection& reporting, void* caller,
                                          const std::atomic<bool>* abortFlag) {
  std::vector<std::string> sessions;
  if (!reporting.Obtain(caller)) return sessions;
  if (!reporting.GetRemoteSessions(sessions)) return sessions;
  CIslWebApi webApi(abortFlag);
  KeepActiveSessions(sessions, webApi);
  return sessions;
}

std::vector<SessionRow> SessionRows(const std::vector<std::string>& descriptors, std::int64_t now) {
  std::vector<SessionRow> rows;
  for (const std::string& text : descriptors) {
    const SessionDescriptor descriptor(text);
    if (!descriptor.Usable()) continue;
    SessionRow row;
    row.name = engb::WideFromAnsi(*descriptor.Field(kFieldName)).substr(0, kMaxNameChars);
    // Without a start both texts stay empty, but the row is kept. With now 1000 and a start of
    // 940, DurationText gets 60.
    if (const auto start = ConnectionStart(descriptor)) {
      row.started = StartTimeText(*start).value_or(std::wstring());
      row.duration = engb::WideFromUtf8(DurationText(now - *start));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::wstring> StartTimeText(std::int64_t time) {
  // Room for ctime's 24 characters, its line feed and the terminator: 24 + 1 + 1 = 26.
  wchar_t text[26] = {};
  const __time64_t value = time;
  if (_wctime64_s(text, std::size(text), &value) != 0) return std::nullopt;
  std::wstring result(text);
  while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r')) result.pop_back();
  return result;
}
