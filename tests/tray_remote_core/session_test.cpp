/*
 * Checks how a list of '|'-separated session descriptors is filtered and how two column values are
 * worked out from seconds and from field 6. The filter gets a fake query that answers from a table
 * and notes each descriptor it receives, so the test can judge both the remaining list and the
 * calls that led to it. The column tests run tables of input and expected output, with nullopt for
 * input that gives no value.
 */
#include "tray/remote/core/session_columns.h"
#include "tray/remote/core/session_filter.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engb::remote {
namespace {

// Answers from a table keyed by database id (field 2): the session's
// activity, or nothing for a query that fails. Records what it was asked.
class TableQuery final : public ISessionStateQuery {
 public:
  explicit TableQuery(std::map<std::string, std::optional<bool>> table) : table_(std::move(table)) {}
  bool GetSessionInfo(const char* descriptor, bool* active) override {
    asked.emplace_back(descriptor);
    const SessionDescriptor fields(descriptor);
    const std::string* id = fields.Field(kFieldDatabaseId);
    const auto found = id != nullptr ? table_.find(*id) : table_.end();
    // An id that is not in the table and an id mapped to nullopt both count as a failed query.
    // *active is then left untouched, so a caller has to go by the return value.
    if (found == table_.end() || !found->second) return false;
    *active = *found->second;
    return true;
  }
  std::vector<std::string> asked;

 private:
  std::map<std::string, std::optional<bool>> table_;
};

TEST(SessionFilter, KeepsActiveSessionsAndUnusableDescriptorsInOrder) {
  // Entry 2 goes because its answer is false and entry 4 because its query fails. The one without
  // a key part and the empty string cannot be queried and stay in place.
  std::vector<std::string> list = {
      "S|Active one|1|k1|u|p|100",  "S|Finished|2|k2|u|p|100",   "S|No key part|3",
      "S|Query fails|4|k4|u|p|100", "S|Active two|5|k5|u|p|100", "",
  };
  TableQuery query({{"1", true}, {"2", false}, {"4", std::nullopt}, {"5", true}});
  KeepActiveSessions(list, query);
  EXPECT_EQ(list, (std::vector<std::string>{"S|Active one|1|k1|u|p|100", "S|No key part|3",
                                            "S|Active two|5|k5|u|p|100", ""}));
  EXPECT_EQ(query.asked, (std::vector<std::string>{"S|Active one|1|k1|u|p|100", "S|Finished|2|k2|u|p|100",
                                                   "S|Query fails|4|k4|u|p|100", "S|Active two|5|k5|u|p|100"}))
      << "descriptors without field 3 are never queried";
}

TEST(SessionColumns, DurationShowsDaysHoursMinutesSeconds) {
  // 86400 + 3600 + 60 + 1 has one of each unit. The day part grows past two digits at 100 days,
  // and a negative duration shows as zero.
  const struct {
    long long seconds;
    const char* text;
  } cases[] = {
      {86400 + 3600 + 60 + 1, "01:01:01:01"},
      {0, "00:00:00:00"},
      {59, "00:00:00:59"},
      {86399, "00:23:59:59"},
      {86400, "01:00:00:00"},
      {100LL * 86400 + 7, "100:00:00:07"},
      {-5, "00:00:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
}

TEST(SessionColumns, ConnectionStartIsField6AsADecimalNumber) {
  // Digits count up to the first other character, so "1714557600xyz" is accepted.
  // 9223372036854775808 is one above the largest int64 and gives nothing, whereas "0" is a real
  // value.
  const struct {
    const char* descriptor;
    std::optional<std::int64_t> start;
  } cases[] = {
      {"S|Jane|8842|k7|u|p|1714557600", 1714557600},
      {"S|Jane|8842|k7|u|p|0", 0},
      {"S|Jane|8842|k7|u|p|1714557600xyz", 1714557600},
      {"S|Jane|8842|k7|u|p|9223372036854775807", INT64_C(9223372036854775807)},
      {"S|Jane|8842|k7|u|p|9223372036854775808", std::nullopt},
      {"S|Jane|8842|k7|u|p|soon", std::nullopt},
      {"S|Jane|8842|k7|u|p|-5", std::nullopt},
      {"S|Jane|8842|k7|u|p", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectionStart(SessionDescriptor(c.descriptor)), c.start) << c.descriptor;
}

}  // namespace
}  // namespace engb::remote
