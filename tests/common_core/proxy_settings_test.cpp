/*
 * Tests how proxy settings from policy and from stored values end up in a proxy record and then in
 * a connection plan. CreatorRecord starts from the policy and reads the stored values only when
 * the policy turns a proxy on without giving its address; FillFromPolicy and ApplyPersisted are
 * also tested on their own. ToPersisted and ShouldPersist are the way back to storage, and
 * PlanConnection turns a record into what a connection needs. Whole records are compared in most
 * tables, so fields that should stay untouched are checked too.
 */
#include "common/core/proxy_settings.h"

#include "tests/common_core/proxy_record_maker.h"

#include <gtest/gtest.h>

#include <string>

namespace engb::proxy {
namespace {

// The defaults give a full address and required authentication, so a case names just mode and
// source, and a policy value that wrongly reaches the record shows up.
PolicyProxy Policy(std::int16_t mode, std::int16_t source, const std::string& server = "policy.test",
                   std::uint16_t port = 8080, std::int32_t authType = 2, bool authRequired = true) {
  PolicyProxy p;
  p.mode = mode;
  p.source = source;
  p.server = server;
  p.port = port;
  p.authenticationType = authType;
  p.authenticationRequired = authRequired;
  return p;
}

// An empty optional means the value is not stored, which differs from a stored empty string.
PersistedProxy Persisted(std::optional<std::string> host, std::optional<std::uint32_t> port,
                         std::optional<std::uint32_t> type) {
  return PersistedProxy{std::move(host), port, type};
}

// Adds the terminator that is counted in the stored size, so 78 characters make a 79-byte value.
std::string WithNul(const std::string& text) { return text + std::string(1, '\0'); }

TEST(ProxySettings, FillFromPolicyTakesTheAddressOnlyWhenThePolicyGivesIt) {
  // The starting values differ from the policy's, so a kept field can be told from a copied one:
  // proxy type 5 survives in every row, while authorization becomes 0 when source 1 does not
  // require authentication.
  const ProxyRecord before = MakeRecord(9, 9, "earlier", 1, 5, 7);
  const struct {
    const char* what;
    PolicyProxy policy;
    ProxyRecord expected;
  } cases[] = {
      {"source 1 with authentication", Policy(2, 1), MakeRecord(2, 1, "policy.test", 8080, 5, 2)},
      {"source 1 without authentication required", Policy(3, 1, "p", 3128, 2, false),
       MakeRecord(3, 1, "p", 3128, 5, 0)},
      {"source 1, long name", Policy(2, 1, std::string(90, 'n'), 1), MakeRecord(2, 1, std::string(79, 'n'), 1, 5, 2)},
      {"source 4: mode and source only", Policy(2, 4), MakeRecord(2, 4, "earlier", 1, 5, 7)},
      {"source 2", Policy(3, 2), MakeRecord(3, 2, "earlier", 1, 5, 7)},
  };
  for (const auto& c : cases) {
    ProxyRecord r = before;
    FillFromPolicy(r, c.policy);
    EXPECT_EQ(r, c.expected) << c.what << ": " << HostText(r);
  }
}

// The size limit includes the terminator: 79 bytes are taken, 80 leave the host as it was, yet
// port and type from the same row still apply. Oversized numbers keep their low 16 bits, so
// 0x12345678 becomes port 0x5678 and 0xFFFFFFFF becomes type -1.
TEST(ProxySettings, PersistedHostIsTakenOnlyWithOneTo79Bytes) {
  const ProxyRecord start = MakeRecord(2, 4, "", 0, 0, 0);
  const struct {
    const char* what;
    PersistedProxy persisted;
    ProxyRecord expected;
  } cases[] = {
      {"nothing stored", Persisted({}, {}, {}), start},
      {"79 bytes", Persisted(WithNul(std::string(78, 'h')), {}, {}), MakeRecord(2, 4, std::string(78, 'h'), 0, 0, 0)},
      {"80 bytes", Persisted(WithNul(std::string(79, 'h')), 3128, 4), MakeRecord(2, 4, "", 3128, 4, 0)},
      {"1 byte", Persisted(WithNul(""), {}, {}), start},
      {"0 bytes", Persisted(std::string(), 1, {}), MakeRecord(2, 4, "", 1, 0, 0)},
      {"no terminator stored", Persisted(std::string("abc"), {}, {}), MakeRecord(2, 4, "abc", 0, 0, 0)},
      {"low 16 bits", Persisted(WithNul("d.test"), 0x12345678u, 0xFFFFFFFFu), MakeRecord(2, 4, "d.test", 0x5678, -1, 0)},
      {"type 5", Persisted({}, 8081, 5), MakeRecord(2, 4, "", 8081, 5, 0)},
  };
  for (const auto& c : cases) {
    ProxyRecord r = start;
    ApplyPersisted(r, c.persisted);
    EXPECT_EQ(r, c.expected) << c.what << ": " << HostText(r);
  }

  ProxyRecord kept = MakeRecord(2, 4, "kept.test", 1, 1, 0);
  ApplyPersisted(kept, Persisted(WithNul(std::string(79, 'h')), {}, {}));
  EXPECT_EQ(std::string(HostText(kept)), "kept.test") << "an 80-byte value leaves the host alone";
}

TEST(ProxySettings, PersistedValuesExtendPortWithZerosAndTypeWithItsSign) {
  const struct {
    ProxyRecord record;
    std::uint32_t port;
    std::uint32_t type;
  } cases[] = {
      {MakeRecord(2, 4, "a.test", 65535, -1, 0), 65535u, 0xFFFFFFFFu},
      {MakeRecord(2, 2, "b.test", 3128, 0, 0), 3128u, 0u},
      {MakeRecord(3, 3, "c.test", 1080, 7, 0), 1080u, 7u},
  };
  for (const auto& c : cases) {
    const PersistedValues v = ToPersisted(c.record);
    EXPECT_EQ(v.host, std::string(HostText(c.record)));
    EXPECT_EQ(v.port, c.port);
    EXPECT_EQ(v.type, c.type);

    // Mode and source are not among the stored values, so they are set by hand before the rest is
    // restored.
    ProxyRecord back = MakeRecord(c.record.mode, c.record.source, "", 0, 0, 0);
    ApplyPersisted(back, Persisted(WithNul(v.host), v.port, v.type));
    EXPECT_EQ(back, c.record) << "what is kept comes back the same";
  }
  // With source 1 the address comes from the policy and is not stored; mode 0 with an empty host
  // is still stored for source 4.
  EXPECT_FALSE(ShouldPersist(MakeRecord(2, 1, "p", 1, 0, 0)));
  EXPECT_TRUE(ShouldPersist(MakeRecord(2, 2, "p", 1, 0, 0)));
  EXPECT_TRUE(ShouldPersist(MakeRecord(0, 4, "", 0, 0, 0)));
}

TEST(ProxySettings, CreatorRecordFromPolicyAndPersistedResult) {
  const PersistedProxy stored = Persisted(WithNul("persisted.test"), 3129, 5);
  const struct {
    const char* what;
    std::optional<PolicyProxy> policy;
    ProxyRecord expected;
    bool readsPersisted;
  } cases[] = {
      {"policy unreadable", std::nullopt, ProxyRecord{}, false},
      {"mode 0", Policy(0, 1), ProxyRecord{}, false},
      {"mode 1, source 4", Policy(1, 4), ProxyRecord{}, false},
      {"mode 2, source 1", Policy(2, 1), MakeRecord(2, 1, "policy.test", 8080, 0, 2), false},
      {"mode 2, source 4", Policy(2, 4), MakeRecord(2, 4, "persisted.test", 3129, 5, 0), true},
      {"mode 3, source 2", Policy(3, 2), MakeRecord(3, 2, "persisted.test", 3129, 5, 0), true},
      {"mode 2, source 3", Policy(2, 3), MakeRecord(2, 3, "persisted.test", 3129, 5, 0), true},
  };
  for (const auto& c : cases) {
    // Counting the reads shows that the callback runs once when needed and not at all when the
    // policy settles the record.
    int reads = 0;
    const ProxyRecord r = CreatorRecord(c.policy, [&] {
      ++reads;
      return stored;
    });
    EXPECT_EQ(r, c.expected) << c.what << ": " << HostText(r);
    EXPECT_EQ(reads, c.readsPersisted ? 1 : 0) << c.what;
  }

  const ProxyRecord nothingStored = CreatorRecord(Policy(2, 4), [] { return PersistedProxy{}; });
  EXPECT_EQ(nothingStored, MakeRecord(2, 4, "", 0, 0, 0)) << "no detection result yet: an empty host";
}

// No record means a direct connection. A type of -1 leaves the plan's type unset, which is not the
// same as 0, and a non-zero authorization type, even a negative one, asks for authentication.
TEST(ProxySettings, ConnectionPlan) {
  const ConnectionProxyPlan direct = PlanConnection(std::nullopt);
  EXPECT_TRUE(direct.direct);
  EXPECT_EQ(direct.host, "");

  const struct {
    ProxyRecord record;
    std::optional<long> type;
    bool authenticate;
  } cases[] = {
      {MakeRecord(2, 4, "a.test", 3128, -1, 0), std::nullopt, false},
      {MakeRecord(2, 4, "a.test", 3128, 0, 0), 0L, false},
      {MakeRecord(3, 2, "b.test", 1080, 5, 0), 5L, false},
      {MakeRecord(2, 1, "c.test", 8080, 0, 2), 0L, true},
      {MakeRecord(2, 1, "c.test", 8080, 1, -3), 1L, true},
  };
  for (const auto& c : cases) {
    const ConnectionProxyPlan plan = PlanConnection(c.record);
    EXPECT_FALSE(plan.direct);
    EXPECT_EQ(plan.host, std::string(HostText(c.record)));
    EXPECT_EQ(plan.port, c.record.port);
    EXPECT_EQ(plan.proxyType, c.type) << c.record.proxyType;
    EXPECT_EQ(plan.authenticate, c.authenticate) << c.record.authorizationType;
  }
}

}  // namespace
}  // namespace engb::proxy
