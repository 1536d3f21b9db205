/*
 * Checks that JSON text turns into a PolicyDocument and back without loss, and that a faulty
 * document is refused with a message naming the faulty place. The tests of good documents go
 * through Parse, which reports the reader's error as a test failure. They then look at single
 * fields, or hand the document to WritePolicyDocument and read its output again. The refusals come
 * from one table and call ParsePolicyDocument directly, because there a false result is the wanted
 * one.
 */
#include "outside/rulestore/core/policy_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Declared at global scope on purpose: the same line inside the unnamed namespace below would name
// another array with internal linkage. It is used as NUL-terminated text, since its size is not
// known here.
extern const char kExampleDocument[];

namespace rulestore {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// A function that returns a value cannot use the ASSERT macros, so a failed read is recorded and
// the test goes on with whatever doc holds. Callers therefore assert that an optional is set or a
// list is long enough before they reach into it.
PolicyDocument Parse(const std::string& json) {
  PolicyDocument doc;
  std::string error;
  EXPECT_TRUE(ParsePolicyDocument(json, doc, error)) << error;
  return doc;
}

TEST(PolicyJson, ReadsTheExampleDocument) {
  const PolicyDocument doc = Parse(kExampleDocument);
  ASSERT_TRUE(doc.account);
  EXPECT_EQ(doc.account->name, "Contoso Ltd");
  ASSERT_EQ(doc.policies.size(), 2u);
  const PolicyDoc& p = doc.policies[0];
  EXPECT_TRUE(p.inForce);
  EXPECT_EQ(p.proxy.mode, 2);
  EXPECT_EQ(p.proxy.server, "proxy.contoso.test");
  EXPECT_EQ(p.proxy.port, 8080);
  // Comparing with an optional instead of dereferencing makes an absent password an ordinary
  // mismatch. The same form is used below for other members that may be absent.
  EXPECT_EQ(p.proxy.password, std::optional<std::string>("Pr0xy-S3cret"));
  EXPECT_FALSE(p.proxy.passwordSealed);
  EXPECT_FALSE(doc.policies[1].verifyClients);
  ASSERT_EQ(doc.devices.size(), 3u);
  EXPECT_FALSE(doc.devices[2].uid) << "absent texts stay absent";
  EXPECT_EQ(doc.thisDevice, 1001);
  // The reader refuses a master_agent that names no device, so 1002 has to be the id of one of the
  // three devices counted above.
  EXPECT_EQ(doc.masterAgent, 1002);
  EXPECT_EQ(doc.otherAgent, 1003);
  EXPECT_EQ(doc.services.size(), 5u);
  EXPECT_EQ(doc.serviceConfiguration.size(), 4u);
  EXPECT_EQ(doc.localeId, 2);
  EXPECT_TRUE(doc.supportDisplayAvailable);
  ASSERT_EQ(doc.subserviceVersions.size(), 2u);
  // This is 2024-05-01T10:20:30Z as seconds since 1970.
  EXPECT_EQ(doc.subserviceVersions[1].date, std::int64_t{1714558830});
  ASSERT_EQ(doc.alertRules.size(), 5u);
  EXPECT_EQ(doc.alertRules[0].monitoredCategories, std::optional<std::string>("12345"));
  EXPECT_FALSE(doc.alertRules[1].monitoredCategories);
  EXPECT_TRUE(doc.alertRules[2].autoAcknowledge);
  ASSERT_EQ(doc.alertLog.size(), 2u);
  EXPECT_FALSE(doc.alertLog[0].deviceId);
  EXPECT_EQ(doc.alertLog[1].deviceId, 1001);
  ASSERT_TRUE(doc.lastScan);
  EXPECT_EQ(doc.lastScan->infections, 2);
  ASSERT_TRUE(doc.backupAccount);
  EXPECT_EQ(doc.backupAccount->password, std::optional<std::string>("Backup-Passw0rd"));
  EXPECT_EQ(doc.backupAccount->allowedUsers, (std::vector<std::string>{"alice", "bob"}));
  ASSERT_EQ(doc.backupDevices.size(), 2u);
  // The quotes are part of the name itself: the JSON escapes are gone once the text has been read.
  EXPECT_EQ(doc.backupDevices[1].name, "FILESERVER \"main\"");
  EXPECT_FALSE(doc.backupDevices[1].lastBackup);
  EXPECT_EQ(doc.loginDetails.at(0).browserPath, "c:\\program files\\mozilla firefox\\firefox.exe");
  EXPECT_EQ(doc.remoteSessions.size(), 1u);
}

// The first output is compared with the second and not with the source, whose spacing and member
// order need not be the writer's. The empty object covers a document with nothing set: if an unset
// member were written as a value the reader refuses, such as locale_id 0, the second read would
// fail.
TEST(PolicyJson, WritingWhatWasReadReadsTheSame) {
  for (const std::string& source : {std::string(kExampleDocument), std::string("{}")}) {
    const std::string once = WritePolicyDocument(Parse(source));
    EXPECT_EQ(WritePolicyDocument(Parse(once)), once);
  }
}

TEST(PolicyJson, WhateverIsReadIsWrittenSoThatItReadsAgain) {
  // Characters beyond U+FFFF come as surrogate pairs; control characters as
  // escapes.
  const PolicyDocument doc = Parse(R"({"account": {"id": 1, "name": "a\ud83d\ude00\u00e9\u0001\"b"}})");
  ASSERT_TRUE(doc.account);
  // The pair d83d de00 is U+1F600: 0x10000 + 0x3D * 0x400 + 0x200. In UTF-8 that is F0 9F 98 80,
  // and U+00E9 is C3 A9. The control character is held as the raw byte 01.
  EXPECT_EQ(doc.account->name, "a\xF0\x9F\x98\x80\xC3\xA9\x01\"b");
  const PolicyDocument again = Parse(WritePolicyDocument(doc));
  ASSERT_TRUE(again.account);
  EXPECT_EQ(again.account->name, doc.account->name);
}

TEST(PolicyJson, SealedAndHashedSecretsAndUncalendarTimesRoundTrip) {
  PolicyDocument doc;
  PolicyDoc policy;
  policy.id = 1;
  // The zero byte in front shows that bytes keep both digits, and AB that the digits are written
  // in lower case: 00abff.
  policy.proxy.passwordSealed = std::vector<unsigned char>{0x00, 0xAB, 0xFF};
  doc.policies.push_back(policy);
  BackupAccountDoc account;
  account.user = "u";
  // The hash needs its full 32 bytes, as the reader refuses other lengths.
  account.passwordHash = PasswordHash{1000, std::vector<unsigned char>(16, 0x5A), std::vector<unsigned char>(32, 7)};
  doc.backupAccount = account;
  doc.lastScan = ScanSummaryDoc{-5, 0};  // before 1970: written as a number

  const std::string text = WritePolicyDocument(doc);
  EXPECT_THAT(text, HasSubstr("\"password_sealed\": \"00abff\""));
  // The number stands without quotes. The reader takes a whole number as a time, even a negative
  // one, but refuses 1.0, as the table of bad documents shows.
  EXPECT_THAT(text, HasSubstr("\"time\": -5"));
  const PolicyDocument back = Parse(text);
  EXPECT_EQ(back.policies.at(0).proxy.passwordSealed, policy.proxy.passwordSealed);
  // The left side is tested first, so passwordHash is not touched when the account itself is
  // absent.
  ASSERT_TRUE(back.backupAccount && back.backupAccount->passwordHash);
  EXPECT_EQ(back.backupAccount->passwordHash->iterations, 1000);
  EXPECT_EQ(back.backupAccount->passwordHash->salt, account.passwordHash->salt);
  EXPECT_EQ(back.backupAccount->passwordHash->hash, account.passwordHash->hash);
  EXPECT_EQ(back.lastScan->time, -5);
}

// An error begins with the path of the fault: $ is the root, a dot leads to a member and brackets
// hold an index counted from 0. For a repeated id the later entry is blamed, so two policies with
// id 1 give $.policies[1].id.
TEST(PolicyJson, RejectsBadDocumentsNamingThePlace) {
  // The members an alert rule needs besides its id, all valid. Spliced in after the id, they leave
  // the case with the one fault it is about.
  const std::string rule = R"("event_type_id": 5, "suppression_minutes": 1, "time_window_minutes": 60)";
  // 64 hexadecimal digits make the 32 bytes a hash must have, so the cases that use it fail for
  // another reason than its length.
  const std::string hash32 = std::string(64, 'a');
  // Where a surrogate is refused depends on its half. A high one without its partner already
  // breaks the JSON parsing and names just the root, while a lone low one passes the parser and is
  // caught at the member. Numbers are tried next to their limits, such as port 65536 where 65535
  // is the largest.
  const struct {
    std::string json;
    std::string error;
  } cases[] = {
      {"{", "$: not JSON at offset 1"},
      {"[]", "$: expected an object"},
      {"{\"account\": {\"id\": 1, \"name\": \"\xC3\x28\"}}", "$: not JSON"},
      {R"({"polices": []})", "$.polices: unknown member"},
      {R"({"locale_id": 1, "locale_id": 2})", "$.locale_id: repeated member"},
      {R"({"locale_id": 0})", "$.locale_id: expected an integer from 1 to 2147483647"},
      {R"({"policies": {}})", "$.policies: expected an array"},
      {R"({"policies": [{"name": "x"}]})", "$.policies[0].id: missing"},
      {R"({"policies": [{"id": 1.5}]})", "$.policies[0].id: expected an integer"},
      {R"({"policies": [{"id": 1, "in_force": true}, {"id": 2, "in_force": true}]})",
       "$.policies[1].in_force: only one policy can be in force"},
      {R"({"policies": [{"id": 1}, {"id": 1}]})", "$.policies[1].id: repeated policy id"},
      {R"({"policies": [{"id": 1, "proxy": {"port": 65536}}]})",
       "$.policies[0].proxy.port: expected an integer from 0 to 65535"},
      {R"({"policies": [{"id": 1, "proxy": {"password": "a", "password_sealed": "00"}}]})",
       "$.policies[0].proxy.password_sealed: give either password or password_sealed"},
      {R"({"policies": [{"id": 1, "proxy": {"password_sealed": "0g"}}]})",
       "$.policies[0].proxy.password_sealed: expected an even number of hexadecimal digits"},
      {R"({"devices": [{"id": 1}, {"id": 1}]})", "$.devices[1].id: repeated device id"},
      {R"({"devices": [{"id": 1, "host_name": 5}]})", "$.devices[0].host_name: expected a string"},
      {R"({"account": {"id": 1, "name": "a\u0000b"}})", "$.account.name: a text may not hold a NUL character"},
      {R"({"account": {"id": 1, "name": "a\udc00b"}})", "$.account.name: a text may not hold a lone surrogate"},
      {R"({"account": {"id": 1, "name": "\udfff"}})", "$.account.name: a text may not hold a lone surrogate"},
      {R"({"account": {"id": 1, "name": "a\ud800b"}})", "$: not JSON"},
      {R"({"account": {"id": 1, "name": "\ud800"}})", "$: not JSON"},
      {R"({"account": {"id": 1, "name": "\ud800\ud800"}})", "$: not JSON"},
      {R"({"devices": [{"id": 1}], "master_agent": 2})", "$.master_agent: names no device of the document"},
      {R"({"services": [{"id": 1, "installed": true}]})", "$.services[0].enabled: missing"},
      {R"({"service_configuration": [{"service": 9, "name": "a", "value": "1"},
                                    {"service": 9, "name": "a", "value": "2"}]})",
       "$.service_configuration[1].name: repeated service and name"},
      {R"({"alert_rules": [{"id": 0, )" + rule + R"(}]})", "$.alert_rules[0].id: expected an integer from 1 to"},
      {R"({"alert_rules": [{"id": 1, "event_type_id": 40000, "suppression_minutes": 1, "time_window_minutes": 1}]})",
       "$.alert_rules[0].event_type_id: expected an integer from -32768 to 32767"},
      {R"({"alert_rules": [{"id": 1, "event_type_id": 2, "suppression_minutes": 0, "time_window_minutes": 1}]})",
       "$.alert_rules[0].suppression_minutes: expected an integer from 1 to"},
      {R"({"alert_rules": [{"id": 1, )" + rule + R"(}], "alert_log": [{"rule_id": 2, "time": 0}]})",
       "$.alert_log[0].rule_id: names no alert rule of the document"},
      {R"({"last_scan": {"time": "2024-02-30T00:00:00Z"}})", "$.last_scan.time: expected a time"},
      {R"({"last_scan": {"time": 1.0}})", "$.last_scan.time: expected a time"},
      {R"({"restart_policy": {"mode": 2, "minutes": -1, "seconds": 0}})",
       "$.restart_policy.minutes: expected an integer from 0 to 65535"},
      {R"({"online_backup": {"account": {"user": "u", "password": "p",
            "password_hash": {"iterations": 1, "salt": "0011223344556677", "hash": ")" + hash32 + R"("}}}})",
       "$.online_backup.account.password_hash: give either password or password_hash"},
      {R"({"online_backup": {"account": {"user": "u",
            "password_hash": {"iterations": 1, "salt": "0011223344556677", "hash": "00"}}}})",
       "$.online_backup.account.password_hash.hash: expected 32 bytes"},
      {R"({"online_backup": {"account": {"user": "u",
            "password_hash": {"iterations": 0, "salt": "0011223344556677", "hash": ")" + hash32 + R"("}}}})",
       "$.online_backup.account.password_hash.iterations: expected an integer from 1"},
      {R"({"online_backup": {"devices": [{"device_id": 4, "name": "a"}, {"device_id": 4, "name": "b"}]}})",
       "$.online_backup.devices[1].device_id: repeated device_id"},
      {R"({"remote_sessions": ["a", 1]})", "$.remote_sessions[1]: expected a string"},
  };
  for (const auto& c : cases) {
    // A fresh document and error for each row, so nothing left by an earlier case can influence
    // the next.
    PolicyDocument doc;
    std::string error;
    EXPECT_FALSE(ParsePolicyDocument(c.json, doc, error)) << c.json;
    // The table gives the start of a message, since some rows leave out the parse offset or the
    // upper limit. The JSON text is printed with a failure because the rows have no names.
    EXPECT_THAT(error, StartsWith(c.error)) << c.json;
  }
}

}  // namespace
}  // namespace rulestore
