// What the proxy record's tests share: a fixture that starts every test with
// no shared record on the machine, no "\Proxy" key and a policy database of
// its own, and helpers that look at the record and the registry from outside.
#pragma once

#include "common/core/proxy_record.h"
#include "tests/support/log_capture.h"
#include "tests/support/policy_database.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace engb::test {

class ProxyRecordTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A policy document whose only policy is in force with this "proxy" member.
  static std::string PolicyWithProxy(const std::string& proxyJson);

  LogCapture log_;
  PolicyDatabase db_;
};

// The record's 252 bytes as another process maps them; empty when no process
// has the record open.
std::string SharedBytes();

// Writes the "\Proxy" values: Host as exactly these bytes (narrow REG_SZ),
// Port and Type as DWORDs; an empty member is not written.
void StorePersisted(const std::optional<std::string>& hostBytes, std::optional<DWORD> port,
                    std::optional<DWORD> type);

// A stored value: its type and bytes; empty when missing.
struct StoredValue {
  DWORD type = 0;
  std::string bytes;
};
std::optional<StoredValue> StoredNarrow(const char* name);
std::optional<DWORD> StoredDword(const wchar_t* name);
bool ProxyKeyExists();

proxy::ProxyRecord Record(std::int16_t mode, std::int16_t source, const std::string& host, std::uint16_t port,
                          std::int16_t type, std::int32_t auth);

}  // namespace engb::test
