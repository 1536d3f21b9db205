// The shared proxy record between processes: what its creator puts in,
// what other processes see, the registry copy of a detected proxy, Write's
// answers and log lines, locking, and the reachability test.
#include "common/install_locations.h"
#include "common/policy_access.h"
#include "common/proxy_config.h"
#include "common/proxy_registry.h"
#include "tests/http/stub_server.h"
#include "tests/proxy_config/proxy_fixture.h"
#include "tests/proxy_config/record_text.h"
#include "tests/support/win_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace engb;
using namespace engb::test;
using proxy::ProxyRecord;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Holds an address and credentials together, so that tests can check that the address reaches the
// shared record and the credentials do not.
constexpr char kPolicyProxyWithCredentials[] =
    R"({"mode": 2, "source": 1, "server": "proxy.contoso.test", "port": 8080, "auth_type": 2,
        "auth_required": true, "username": "svc-proxy", "password": "Pr0xy-S3cret"})";

// The registry value is compared byte for byte including its terminator. The zero byte is built by
// count because appending the literal "\0" would add nothing.
std::string WithNul(const std::string& text) { return text + std::string(1, '\0'); }

// The marker keeps a missing value distinct from one that is present but empty.
std::string StoredHost() {
  const auto host = StoredNarrow(kValueProxyHost);
  return host ? host->bytes : "(missing)";
}

using SharedRecord = ProxyRecordTest;

// Modes 0 and 1 mean no proxy, whatever the source says. The persisted values are there to show
// that they are neither taken into the record nor overwritten, even with source 4, which would
// read them in mode 2.
TEST_F(SharedRecord, CreatorWithoutAProxyInThePolicyPublishesTheZeroRecord) {
  const struct {
    const char* what;
    const char* document;  // null: no database at all
  } cases[] = {
      {"mode 1", R"({"mode": 1, "source": 1, "server": "proxy.contoso.test", "port": 8080})"},
      {"mode 0", R"({"mode": 0, "source": 4})"},
      {"mode 1, source 4", R"({"mode": 1, "source": 4})"},
      {"no database", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared ahead of config, so in the case without a policy the empty database lasts until
    // config is gone.
    std::optional<PolicyDatabase> empty;
    if (c.document) {
      ASSERT_TRUE(db_.Load(PolicyWithProxy(c.document)));
    } else {
      empty.emplace();
    }
    StorePersisted(WithNul("persisted.contoso.test"), 3129, 5);
    LogCapture log;

    ProxyConfig config;
    ASSERT_TRUE(config.Open());
    // Checks the raw bytes of the mapping, so fields that RecordText does not print are covered
    // too.
    EXPECT_EQ(SharedBytes(), std::string(252, '\0'));
    // Filled with other values first, so that a Read which left the record untouched could not
    // pass.
    ProxyRecord record = Record(9, 9, "x", 1, 1, 1);
    ASSERT_TRUE(config.Read(&record));
    EXPECT_EQ(record, ProxyRecord{});
    EXPECT_FALSE(config.IsInUse());
    EXPECT_THAT(log.Messages("PROXY"), ElementsAre("PROXY COPIED (host=, port=0, use=0)"));
    config.Close();
    EXPECT_EQ(StoredHost(), WithNul("persisted.contoso.test")) << "nothing to keep";
  }
}

// The credentials stay in the policy, and the record carries just the authorization type. Any
// process that needs the user name or password has to read the policy itself.
TEST_F(SharedRecord, CreatorTakesTheAddressFromThePolicyButNeverTheCredentials) {
  ASSERT_TRUE(db_.Load(PolicyWithProxy(kPolicyProxyWithCredentials)));
  StorePersisted(WithNul("persisted.contoso.test"), 3129, 5);

  ProxyConfig config;
  ASSERT_TRUE(config.Open());
  ProxyRecord record;
  ASSERT_TRUE(config.Read(&record));
  EXPECT_EQ(RecordText(record), "mode=2 source=1 host=proxy.contoso.test port=8080 type=0 auth=2");
  EXPECT_TRUE(config.IsInUse());
  EXPECT_THAT(log_.Messages("PROXY"), ElementsAre("PROXY COPIED (host=proxy.contoso.test, port=8080, use=1)"));

  const std::string shared = SharedBytes();
  ASSERT_EQ(shared.size(), 252u);
  // User and password take the last 160 of the 252 bytes, from offset 92 on. The two searches that
  // follow look through the whole record, in case the text landed in another field.
  EXPECT_EQ(shared.substr(92), std::string(160, '\0')) << "user and password stay zero";
  EXPECT_EQ(shared.find("svc-proxy"), std::string::npos);
  EXPECT_EQ(shared.find("Pr0xy-S3cret"), std::string::npos);

  config.Close();
  EXPECT_EQ(StoredHost(), WithNul("persisted.contoso.test"))
      << "an address from the policy is not kept in the registry";
  // The port is checked as well as the host, so a partial overwrite of the persisted result would
  // show.
  EXPECT_EQ(StoredDword(kValueProxyPort), DWORD{3129});

  // Authentication not required: no authorization type.
  ASSERT_TRUE(db_.Load(PolicyWithProxy(
      R"({"mode": 3, "source": 1, "server": "p.test", "port": 3128, "auth_type": 2, "auth_required": false})")));
  // An object can be opened again after Close. As it is the creator once more, it reads the new
  // policy, and auth_type 2 becomes 0 because authentication is not required.
  ASSERT_TRUE(config.Open());
  ASSERT_TRUE(config.Read(&record));
  EXPECT_EQ(RecordText(record), "mode=3 source=1 host=p.test port=3128 type=0 auth=0");
}

TEST_F(SharedRecord, ThePolicyIsReadWithTheConfiguredAccessCode) {
  // Set before the database is loaded, since the database is written with this code and Open must
  // find the same one to read it.
  ScopedHklmValue code(GetProductRegistryKey(), kPolicyAccessCodeSetting, std::wstring(L"24680"));
  ASSERT_TRUE(db_.Load(PolicyWithProxy(kPolicyProxyWithCredentials)));  // policytool takes the same code

  ProxyConfig config;
  ASSERT_TRUE(config.Open());
  ProxyRecord record;
  ASSERT_TRUE(config.Read(&record));
  EXPECT_EQ(RecordText(record), "mode=2 source=1 host=proxy.contoso.test port=8080 type=0 auth=2");
}

// With sources 2, 3 and 4 the policy supplies mode and source, and the registry supplies host,
// port and type; a server named in the policy is ignored. The record counts as in use by its mode
// alone, so "nothing stored yet" logs use=1 with an empty host and port 0.
TEST_F(SharedRecord, CreatorWithADetectedProxyStartsFromThePersistedResult) {
  const struct {
    const char* what;
    const char* policy;
    std::optional<std::string> host;
    std::optional<DWORD> port;
    std::optional<DWORD> type;
    // Null marks the case whose expected text is built in the loop, because its host is made of 78
    // repeated characters.
    const char* record;
    const char* line;
  } cases[] = {
      {"mode 2, source 4", R"({"mode": 2, "source": 4, "server": "ignored.test", "port": 1})",
       WithNul("persisted.contoso.test"), DWORD{3129}, DWORD{5},
       "mode=2 source=4 host=persisted.contoso.test port=3129 type=5 auth=0",
       "PROXY COPIED (host=persisted.contoso.test, port=3129, use=1)"},
      {"type stored as -1", R"({"mode": 3, "source": 2})", WithNul("10.1.2.3"), DWORD{8080}, DWORD{0xFFFFFFFF},
       "mode=3 source=2 host=10.1.2.3 port=8080 type=-1 auth=0", "PROXY COPIED (host=10.1.2.3, port=8080, use=1)"},
      {"nothing stored yet", R"({"mode": 2, "source": 3})", std::nullopt, std::nullopt, std::nullopt,
       "mode=2 source=3 host= port=0 type=0 auth=0", "PROXY COPIED (host=, port=0, use=1)"},
      {"Host of 79 bytes", R"({"mode": 2, "source": 4})", WithNul(std::string(78, 'h')), DWORD{1}, DWORD{4},
       nullptr, nullptr},
      {"Host of 80 bytes", R"({"mode": 2, "source": 4})", WithNul(std::string(79, 'h')), DWORD{3128}, DWORD{4},
       "mode=2 source=4 host= port=3128 type=4 auth=0", "PROXY COPIED (host=, port=3128, use=1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case stored, and what its Close may have kept, so that "nothing
    // stored yet" really starts without values.
    ASSERT_TRUE(DeleteHklmKey32(ProxyRegistryKey()));
    if (c.host || c.port || c.type) StorePersisted(c.host, c.port, c.type);
    ASSERT_TRUE(db_.Load(PolicyWithProxy(c.policy)));
    LogCapture log;

    ProxyConfig config;
    ASSERT_TRUE(config.Open());
    ProxyRecord record;
    ASSERT_TRUE(config.Read(&record));
    // The longest host that is taken has 79 bytes with its terminator. At 80 bytes the host is
    // dropped and left empty rather than cut, while port and type are still used.
    if (c.record == nullptr) {
      // 78 characters and the terminator.
      EXPECT_EQ(RecordText(record), "mode=2 source=4 host=" + std::string(78, 'h') + " port=1 type=4 auth=0");
      EXPECT_THAT(log.Messages("PROXY"),
                  ElementsAre("PROXY COPIED (host=" + std::string(78, 'h') + ", port=1, use=1)"));
    } else {
      EXPECT_EQ(RecordText(record), c.record);
      EXPECT_THAT(log.Messages("PROXY"), ElementsAre(c.line));
    }
    config.Close();
  }
}

// The shared record lives only as long as some process has it open. Close copies a detected proxy
// to the registry, which is where the next creator looks for it.
TEST_F(SharedRecord, CloseKeepsADetectedProxyForTheNextFirstProcess) {
  ASSERT_TRUE(db_.Load(PolicyWithProxy(R"({"mode": 2, "source": 4})")));
  {
    ProxyConfig config;
    ASSERT_TRUE(config.Open());
    // Port 8081 and type -1 appear in no policy here, so finding them later proves that they came
    // through the registry.
    EXPECT_TRUE(config.Write(Record(2, 4, "detected.contoso.test", 8081, -1, 0)));
    config.Close();
  }
  const auto host = StoredNarrow(kValueProxyHost);
  ASSERT_TRUE(host);
  EXPECT_EQ(host->type, DWORD{REG_SZ});
  EXPECT_EQ(host->bytes, WithNul("detected.contoso.test")) << "narrow, with its terminator";
  EXPECT_EQ(StoredDword(kValueProxyPort), DWORD{8081});
  // The 16-bit -1 is widened with its sign; without that the value would be 0x0000FFFF.
  EXPECT_EQ(StoredDword(kValueProxyType), DWORD{0xFFFFFFFF}) << "-1 sign-extended";

  // After a restart the first process starts with it.
  ProxyConfig next;
  ASSERT_TRUE(next.Open());
  ProxyRecord record;
  ASSERT_TRUE(next.Read(&record));
  EXPECT_EQ(RecordText(record), "mode=2 source=4 host=detected.contoso.test port=8081 type=-1 auth=0");

  // An address given in the policy (source 1) is not kept.
  ASSERT_TRUE(DeleteHklmKey32(ProxyRegistryKey()));
  // The key was deleted just before, so if it existed after Close, Close would have written it.
  // Source 1 prevents that, although mode 2 is in use.
  EXPECT_TRUE(next.Write(Record(2, 1, "policy.contoso.test", 8080, 0, 0)));
  next.Close();
  EXPECT_FALSE(ProxyKeyExists());
}

TEST_F(SharedRecord, OtherProcessesUseTheRecordAsItsCreatorMadeIt) {
  ASSERT_TRUE(db_.Load(PolicyWithProxy(kPolicyProxyWithCredentials)));
  // Both events must exist before the child starts: it only opens them by name, and exits with 2
  // if either is missing.
  auto ready = MakeEvent(L"engb-test-proxy-ready");
  auto hold = MakeEvent(L"engb-test-proxy-hold");
  Child creator(L"proxy_child.exe", L"open engb-test-proxy-ready engb-test-proxy-hold");
  ASSERT_TRUE(creator.started());
  // Waiting for READY makes sure that the child has created the record from the first policy
  // before the policy is replaced.
  ASSERT_EQ(::WaitForSingleObject(ready.get(), 30000), WAIT_OBJECT_0);

  // The policy changes; this process only opens what is there.
  ASSERT_TRUE(db_.Load(PolicyWithProxy(R"({"mode": 1})")));
  {
    // The block ends this process's hold on the record. If it stayed open, the record would
    // outlive the child and the last part of the test would find the old one.
    ProxyConfig config;
    ASSERT_TRUE(config.Open());
    ProxyRecord record;
    ASSERT_TRUE(config.Read(&record));
    EXPECT_EQ(RecordText(record), "mode=2 source=1 host=proxy.contoso.test port=8080 type=0 auth=2");
    EXPECT_TRUE(config.IsInUse());
    EXPECT_THAT(log_.Messages("PROXY"), IsEmpty()) << "only the creator writes";

    // What this process writes, the creator reads.
    EXPECT_TRUE(config.Write(Record(3, 4, "written.contoso.test", 3128, 0, 0)));
  }
  // A third process comes and goes while the creator still holds the record, and sees what this
  // process wrote rather than the creator's values.
  const ChildResult second = RunChild(L"proxy_child.exe", L"open");
  EXPECT_EQ(second.output, "open=1\nmode=3 source=4 host=written.contoso.test port=3128 type=0 auth=0\n");

  ::SetEvent(hold.get());
  ASSERT_EQ(creator.Wait(), DWORD{0});
  // The child printed this before it signalled READY, so it shows the record as created, not the
  // one written afterwards.
  EXPECT_EQ(creator.output(), "open=1\nmode=2 source=1 host=proxy.contoso.test port=8080 type=0 auth=2\n");

  // The last process has gone: the next one creates the record anew from
  // the policy of now and the detected proxy the last one kept.
  ProxyConfig fresh;
  ASSERT_TRUE(fresh.Open());
  ProxyRecord record;
  ASSERT_TRUE(fresh.Read(&record));
  EXPECT_EQ(record, ProxyRecord{});
  // The creator's Close stored this address because the record then had source 4. The policy of
  // now has mode 1, so the new record stays zero and the stored address is left alone.
  EXPECT_EQ(StoredHost(), WithNul("written.contoso.test"));
}

// Write returns false both when it fails and when the copied record has no proxy in use. The log
// tells them apart: NOGO means that nothing was copied, COPIED that it was.
TEST_F(SharedRecord, WriteAnswersWhetherAProxyIsInUseAndLogsTheCopy) {
  ProxyConfig config;  // no policy database: the creator writes the zero record
  EXPECT_FALSE(config.Write(Record(2, 1, "early.test", 1, 0, 0)));
  ProxyRecord record;
  EXPECT_FALSE(config.Read(&record)) << "not opened";
  EXPECT_FALSE(config.IsInUse());
  // use=1 describes the record that was passed in, not the outcome: mode 2 counts as in use
  // although the write failed.
  EXPECT_THAT(log_.Messages("PROXY"), ElementsAre("PROXY NOGO (host=early.test, port=1, use=1)"));

  ASSERT_TRUE(config.Open());
  const struct {
    ProxyRecord record;
    bool inUse;
    const char* line;
  } cases[] = {
      {Record(2, 1, "a.test", 8080, 0, 0), true, "PROXY COPIED (host=a.test, port=8080, use=1)"},
      {Record(3, 2, "b.test", 3128, 4, 0), true, "PROXY COPIED (host=b.test, port=3128, use=1)"},
      {Record(1, 1, "c.test", 80, 0, 0), false, "PROXY COPIED (host=c.test, port=80, use=0)"},
      {Record(0, 0, "", 0, 0, 0), false, "PROXY COPIED (host=, port=0, use=0)"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(config.Write(c.record), c.inUse) << c.line;
    // Asks the shared record again, so Write's answer and the stored mode are shown to agree.
    EXPECT_EQ(config.IsInUse(), c.inUse);
    ASSERT_TRUE(config.Read(&record));
    EXPECT_EQ(record, c.record);
    EXPECT_THAT(log.Messages("PROXY"), ElementsAre(c.line));
  }
}

TEST_F(SharedRecord, EveryOperationGivesUpWhenTheMutexIsHeldElsewhere) {
  ProxyConfig config;
  ASSERT_TRUE(config.Open());
  // Leaves a known record, so that the end of the test can tell it from the "lost.test" record of
  // the refused write.
  ASSERT_TRUE(config.Write(Record(2, 4, "held.test", 3128, 0, 0)));

  auto ready = MakeEvent(L"engb-test-proxy-mutex-ready");
  auto release = MakeEvent(L"engb-test-proxy-mutex-release");
  // The mutex must be held by another process: a Windows mutex lets the thread that owns it take
  // it again, so holding it here would block nothing.
  Child holder(L"common_child.exe", std::wstring(L"hold ") + kProxyMutexName +
                                        L" engb-test-proxy-mutex-ready engb-test-proxy-mutex-release");
  ASSERT_TRUE(holder.started());
  ASSERT_EQ(::WaitForSingleObject(ready.get(), 30000), WAIT_OBJECT_0);

  {
    LogCapture log;
    ProxyConfig other;
    EXPECT_FALSE(other.Open());
    EXPECT_FALSE(config.IsInUse());
    ProxyRecord record;
    EXPECT_FALSE(config.Read(&record));
    EXPECT_FALSE(config.Write(Record(3, 4, "lost.test", 1, 0, 0)));
    // Of the operations refused here, Write alone leaves a PROXY line.
    EXPECT_THAT(log.Messages("PROXY"), ElementsAre("PROXY NOGO (host=lost.test, port=1, use=1)"));
    config.Close();  // cannot take the mutex: keeps the record
    // The record has source 4, so a Close that got the mutex would have stored it. The missing key
    // shows that this Close gave up before saving anything.
    EXPECT_FALSE(ProxyKeyExists());
  }

  ::SetEvent(release.get());
  // The holder has to be gone first, otherwise the calls below could still run into the held
  // mutex.
  ASSERT_EQ(holder.Wait(), DWORD{0});
  EXPECT_TRUE(config.IsInUse()) << "the record is still mapped";
  ProxyRecord record;
  ASSERT_TRUE(config.Read(&record));
  EXPECT_EQ(RecordText(record), "mode=2 source=4 host=held.test port=3128 type=0 auth=0");
}

// Mode 3 with a refused port is the one unreachable case. A name that does not resolve counts as
// reachable, and so does any record of mode 0 or 2, so callers must check separately whether the
// proxy is in use.
TEST_F(SharedRecord, OnlyModeThreeIsTestedForReachability) {
  const auto listening = StubServer::Http();
  const int refused = UnusedPort();
  const auto at = [](std::int16_t mode, const std::string& host, int port) {
    return Record(mode, 4, host, static_cast<std::uint16_t>(port), 0, 0);
  };
  const struct {
    ProxyRecord record;
    bool reachable;
    // An empty list expects that no line is logged at all, which shows that the connection test
    // was skipped and did not merely succeed.
    std::vector<std::string> lines;
  } cases[] = {
      {at(3, "127.0.0.1", refused), false, {"PROXY (host=127.0.0.1, port=" + std::to_string(refused) + ", use=0)"}},
      {at(3, "127.0.0.1", listening->port()),
       true,
       {"PROXY (host=127.0.0.1, port=" + std::to_string(listening->port()) + ", use=1)"}},
      {at(3, "localhost", listening->port()),
       true,
       {"PROXY (host=localhost, port=" + std::to_string(listening->port()) + ", use=1)"}},
      {at(3, "proxy.invalid", 3128), true, {"PROXY (host=proxy.invalid, port=3128, use=1)"}},
      // Not tested, also right after a failed test.
      {at(2, "127.0.0.1", refused), true, {}},
      {at(0, "127.0.0.1", refused), true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(RecordText(c.record));
    LogCapture log;
    // Called without an open record: the test depends on the record passed in alone.
    EXPECT_EQ(ProxyConfig::IsProxyReachable(c.record), c.reachable);
    EXPECT_EQ(log.Messages("PROXY"), c.lines);
  }
}

// GetUsableProxy joins both questions: the record must be in use and, in mode 3, the proxy must
// accept a connection. The same refused port is therefore unusable in mode 3 but usable in mode 2.
TEST_F(SharedRecord, UsableProxyForTheService) {
  const int refused = UnusedPort();
  ProxyConfig config;
  ProxyRecord record;
  const struct {
    ProxyRecord shared;
    bool usable;
  } cases[] = {
      {Record(2, 1, "policy.test", 8080, 0, 2), true},
      {Record(3, 4, "127.0.0.1", static_cast<std::uint16_t>(refused), 0, 0), false},
      {Record(2, 4, "127.0.0.1", static_cast<std::uint16_t>(refused), 0, 0), true},
      {Record(1, 1, "policy.test", 8080, 0, 0), false},
  };
  ASSERT_TRUE(config.Open());
  for (const auto& c : cases) {
    // A false answer from Write is accepted only for a record that is not in use; for the others
    // it would mean that the copy failed.
    ASSERT_TRUE(config.Write(c.shared) || !c.shared.InUse());
    // Emptied for each case, so a record left over from the case before cannot satisfy the
    // comparison.
    record = ProxyRecord{};
    EXPECT_EQ(config.GetUsableProxy(&record), c.usable) << RecordText(c.shared);
    if (c.usable) {
      EXPECT_EQ(record, c.shared);
    }
  }
  config.Close();
  // After Close the call opens the record by itself. No policy is loaded, so the new record is
  // zero and there is no proxy to give, although the last Open had seen usable ones.
  EXPECT_FALSE(config.GetUsableProxy(&record)) << "opens again, as the creator of a zero record";
}

}  // namespace
