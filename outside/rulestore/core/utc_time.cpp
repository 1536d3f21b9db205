/*
 * Converts between UTC seconds, calendar fields and the fixed-width time text by counting whole
 * days and adding the seconds of the day. The text routines sit on the numeric ones: parsing reads
 * digits into a SIMPLE_DATETIME and hands it to ToUtcSeconds, while formatting starts from
 * FromUtcSeconds. The day arithmetic checks nothing itself and relies on the range tests in those
 * two functions.
 */
#include "outside/rulestore/core/utc_time.h"

#include <cstdio>

namespace rulestore {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil).
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, so a leap day is the last day of its year and January and
  // February belong to the year before.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = y / 400;  // years are positive here
  const int yoe = y - era * 400;
  const int mp = (month + 9) % 12;
  // The month term gives the days before month mp counted from March: 31 for April (mp 1), 61 for
  // May (mp 2).
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01. For
  // 1970-01-01, era 4 and doe 135080 sum to exactly 719468, giving 0.
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = days / 146097;  // days are non-negative here
  const int doe = static_cast<int>(days - era * 146097);
  // The corrections keep a leap day in its own year: doe 1460 becomes 1459, which is year 3, where
  // a plain division by 365 would say 4.
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(yoe + era * 400) + (month <= 2 ? 1 : 0);
}

bool Digits(std::string_view text, size_t at, size_t count, int& value) {
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

bool IsValidDateTime(const SIMPLE_DATETIME& d) {
  if (d.year < 1970 || d.year > 9999 || d.month < 1 || d.month > 12) return false;
  // The month has to be checked first, because DaysInMonth uses it as a table index.
  if (d.day < 1 || d.day > DaysInMonth(d.year, d.month)) return false;
  return d.hour >= 0 && d.hour < 24 && d.minute >= 0 && d.minute < 60 && d.second >= 0 && d.second < 60;
}

bool ToUtcSeconds(const SIMPLE_DATETIME& d, std::int64_t& seconds) {
  if (!IsValidDateTime(d)) return false;
  seconds = DaysFromCivil(d.year, d.month, d.day) * kSecondsPerDay + d.hour * 3600 + d.minute * 60 + d.second;
  return true;
}

bool FromUtcSeconds(std::int64_t seconds, SIMPLE_DATETIME& d) {
  if (seconds < 0 || seconds > kMaxUtcSeconds) return false;
  const std::int64_t days = seconds / kSecondsPerDay;
  const int rest = static_cast<int>(seconds % kSecondsPerDay);
  CivilFromDays(days, d.year, d.month, d.day);
  d.hour = rest / 3600;
  d.minute = rest / 60 % 60;
  d.second = rest % 60;
  return true;
}

bool ParseUtcText(std::string_view text, std::int64_t& seconds) {
  // 0123456789012345678 9
  // YYYY-MM-DDTHH:MM:SSZ
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return false;
  }
  SIMPLE_DATETIME d;
  // The length test above makes these fixed offsets valid; Digits has no bounds check. It also
  // refuses signs and spaces.
  if (!Digits(text, 0, 4, d.year) || !Digits(text, 5, 2, d.month) || !Digits(text, 8, 2, d.day) ||
      !Digits(text, 11, 2, d.hour) || !Digits(text, 14, 2, d.minute) || !Digits(text, 17, 2, d.second)) {
    return false;
  }
  return ToUtcSeconds(d, seconds);
}

std::string FormatUtcText(std::int64_t seconds) {
  SIMPLE_DATETIME d;
  if (!FromUtcSeconds(seconds, d)) return std::string();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", d.year, d.month, d.day, d.hour, d.minute,
                d.second);
  return text;
}

}  // namespace rulestore
