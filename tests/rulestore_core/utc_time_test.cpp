/*
 * Checks the conversions between seconds since 1970, calendar fields and the fixed text form, from
 * 1970 to the end of the year 9999. Known instants fix the absolute values, a walk through the
 * range checks that the directions undo each other, and the last tests cover what must be refused.
 */
#include "outside/rulestore/core/utc_time.h"

#include <gtest/gtest.h>

namespace rulestore {
namespace {

TEST(UtcTime, KnownInstantsBothWays) {
  // The rows sit at the awkward spots: 2000 is a leap year, 2100 is not, so its March 1 follows
  // February 28, and 2147483648 is the first second that no longer fits a signed 32-bit integer.
  const struct {
    std::int64_t seconds;
    const char* text;
    SIMPLE_DATETIME fields;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z", {1970, 1, 1, 0, 0, 0}},
      {59, "1970-01-01T00:00:59Z", {1970, 1, 1, 0, 0, 59}},
      {951782400, "2000-02-29T00:00:00Z", {2000, 2, 29, 0, 0, 0}},
      {1714558830, "2024-05-01T10:20:30Z", {2024, 5, 1, 10, 20, 30}},
      {2147483648, "2038-01-19T03:14:08Z", {2038, 1, 19, 3, 14, 8}},
      {4107542400, "2100-03-01T00:00:00Z", {2100, 3, 1, 0, 0, 0}},
      {kMaxUtcSeconds, "9999-12-31T23:59:59Z", {9999, 12, 31, 23, 59, 59}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatUtcText(c.seconds), c.text);
    // Starts at -1 because 0 is the right answer for the first row and would hide a function that
    // stores nothing.
    std::int64_t parsed = -1;
    ASSERT_TRUE(ParseUtcText(c.text, parsed));
    EXPECT_EQ(parsed, c.seconds);
    SIMPLE_DATETIME d;
    ASSERT_TRUE(FromUtcSeconds(c.seconds, d));
    EXPECT_EQ(d.year, c.fields.year);
    EXPECT_EQ(d.month, c.fields.month);
    EXPECT_EQ(d.day, c.fields.day);
    EXPECT_EQ(d.hour, c.fields.hour);
    EXPECT_EQ(d.minute, c.fields.minute);
    EXPECT_EQ(d.second, c.fields.second);
    std::int64_t back = -1;
    ASSERT_TRUE(ToUtcSeconds(c.fields, back));
    EXPECT_EQ(back, c.seconds);
  }
}

// One step is 36 days, 23 hours, 12 minutes and 19 seconds, so the time of day shifts along with
// the date. The checks are ASSERTs to stop at the first mismatch instead of printing thousands.
TEST(UtcTime, EverySecondCountRoundTripsThroughTheCalendar) {
  // A step that is not a whole number of days or hours walks over every
  // month end and leap day of the range.
  for (std::int64_t s = 0; s <= kMaxUtcSeconds; s += 3193939) {
    SIMPLE_DATETIME d;
    ASSERT_TRUE(FromUtcSeconds(s, d)) << s;
    ASSERT_TRUE(IsValidDateTime(d)) << s;
    std::int64_t back = -1;
    ASSERT_TRUE(ToUtcSeconds(d, back)) << s;
    ASSERT_EQ(back, s);
    ASSERT_TRUE(ParseUtcText(FormatUtcText(s), back)) << s;
    ASSERT_EQ(back, s);
  }
}

TEST(UtcTime, RejectsTextsThatAreNotExactlyACalendarTime) {
  // Some rows break the calendar, such as February 29 in 2023 and 2100, others just the form: a
  // lower-case t, a missing Z, an offset or a one-digit month. The 1969 text is a real time that
  // lies before the range.
  for (const char* text : {
           "", "2023-02-29T00:00:00Z", "2100-02-29T00:00:00Z", "2024-04-31T00:00:00Z", "2024-13-01T00:00:00Z",
           "2024-00-10T00:00:00Z", "2024-01-00T00:00:00Z", "2024-01-01T24:00:00Z", "2024-01-01T00:60:00Z",
           "2024-01-01T00:00:60Z", "2024-01-01T00:00:00", "2024-01-01t00:00:00Z", "2024-01-01T00:00:00+01:00",
           " 2024-01-01T00:00:00Z", "2024-1-01T00:00:00Z", "1969-12-31T23:59:59Z", "+024-01-01T00:00:00Z",
           "2024-01-01T00:00:0xZ"}) {
    std::int64_t seconds = 77;
    EXPECT_FALSE(ParseUtcText(text, seconds)) << text;
  }
}

TEST(UtcTime, OutsideTheCalendarRange) {
  SIMPLE_DATETIME d;
  EXPECT_FALSE(FromUtcSeconds(-1, d));
  // One second past 9999-12-31T23:59:59Z, the last instant a four-digit year can show.
  EXPECT_FALSE(FromUtcSeconds(kMaxUtcSeconds + 1, d));
  EXPECT_EQ(FormatUtcText(-1), "");
  std::int64_t seconds = 0;
  EXPECT_FALSE(ToUtcSeconds(SIMPLE_DATETIME{10000, 1, 1, 0, 0, 0}, seconds));
  EXPECT_FALSE(ToUtcSeconds(SIMPLE_DATETIME{}, seconds)) << "the zero date is no date";
}

}  // namespace
}  // namespace rulestore
