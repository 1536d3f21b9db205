// A loopback server in the test process with everything its handlers use:
// the crypto library of the build, the example device's policy database, the
// reporting and authentication stand-ins journaling into a temporary folder,
// and the log in that folder.
#pragma once

#include "bridge/channel/http_server.h"
#include "tests/channel/loopback_client.h"
#include "tests/channel/test_kiv.h"
#include "tests/support/policy_database.h"
#include "tests/support/win_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace engb::test {

class ChannelTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::vector<std::string> Messages() const;  // log messages of this test
  bool Logged(const std::string& message) const;
  size_t CountLogged(const std::string& message) const;
  // Polls until predicate() holds (or the time is up).
  template <typename Predicate>
  static bool WaitUntil(Predicate predicate, DWORD timeoutMs = 10000) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (!predicate()) {
      if (::GetTickCount64() > deadline) return false;
      ::Sleep(10);
    }
    return true;
  }
  bool WaitLogged(const std::string& message, DWORD timeoutMs = 10000) const;
  std::vector<std::string> Journal(const std::wstring& library) const;

  WinsockSession winsock_;
  TempDir dir_;
  ScopedHklmValues settings_;
  std::unique_ptr<PolicyDatabase> db_;
  unique_hmodule rept_;
  IReportingInterface* reporting_ = nullptr;
  IAuthInstance* auth_ = nullptr;
  std::unique_ptr<CHttpServer> server_;
};

}  // namespace engb::test
