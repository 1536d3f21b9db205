// The helper functions the auto-proxy engine calls (through the table it is
// given) and where the engine's libraries are loaded from.
#include "tests/support/win_test_support.h"
#include "tray/proxy/pac_helpers.h"
#include "tray/proxy/system_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace engb;
using namespace engb::test;
using namespace engb::detect;

namespace {

// The value of WinINet's ERROR_INTERNET_NAME_NOT_RESOLVED.
constexpr DWORD kNameNotResolved = 12007;

TEST(PacHelpers, ResolveHostName) {
  const struct {
    const char* host;
    DWORD size;
    DWORD result;
    const char* address;  // on success
    DWORD sizeAfter;
  } cases[] = {
      {"10.1.2.3", 64, 0, "10.1.2.3", 64},
      {"10.1.2.3", 9, 0, "10.1.2.3", 9},
      {"10.1.2.3", 8, ERROR_INSUFFICIENT_BUFFER, nullptr, 9},  // the terminator does not fit
      {"::1", 64, 0, "::1", 64},                               // an address of any family is taken as it is
      {"localhost", 64, 0, "127.0.0.1", 64},
      {"no-such-host.invalid", 64, kNameNotResolved, nullptr, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    char buffer[64];
    // Filled with a non-zero byte so that the comparison below succeeds only if the function wrote
    // the terminator itself.
    std::memset(buffer, 'x', sizeof buffer);
    DWORD size = c.size;
    EXPECT_EQ(ResolveHostName(c.host, buffer, &size), c.result);
    EXPECT_EQ(size, c.sizeAfter);
    if (c.address != nullptr) {
      EXPECT_STREQ(buffer, c.address);
    }
  }
  // A null buffer with size 0 asks for the size alone: 11 characters and the terminator make 12.
  DWORD size = 0;
  EXPECT_EQ(ResolveHostName("192.168.0.1", nullptr, &size), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 12u);
}

// Calls the entries through the table, as the engine does, so that a function in the wrong slot
// shows up as a wrong answer.
TEST(PacHelpers, TheTableInTheEnginesOrder) {
  const AutoProxyHelperTable& table = *PacHelperFunctions()->lpVtbl;
  char localhost[] = "localhost";
  char unknown[] = "no-such-host.invalid";
  EXPECT_TRUE(table.IsResolvable(localhost));
  EXPECT_FALSE(table.IsResolvable(unknown));

  char address[64];
  DWORD size = sizeof address;
  EXPECT_EQ(table.ResolveHostName(localhost, address, &size), 0u);
  EXPECT_STREQ(address, "127.0.0.1");

  const struct {
    const char* address;
    const char* destination;
    const char* mask;
    bool in;
  } nets[] = {
      {"10.1.2.3", "10.1.0.0", "255.255.0.0", true},
      {"10.2.2.3", "10.1.0.0", "255.255.0.0", false},
      {"10.1.2.3", "10.1.2.3", "255.255.255.255", true},
      {"192.168.7.9", "0.0.0.0", "0.0.0.0", true},
      {"host.contoso.test", "10.1.0.0", "255.255.0.0", false},  // not an address
      {"10.1.2.3", "contoso.test", "255.255.0.0", false},
  };
  for (const auto& n : nets) {
    std::string a = n.address, d = n.destination, m = n.mask;
    EXPECT_EQ(table.IsInNet(a.data(), d.data(), m.data()) != FALSE, n.in) << n.address << " in " << n.destination;
  }

  size = sizeof address;
  const DWORD own = table.GetIPAddress(address, &size);
  if (own == kNameNotResolved) GTEST_SKIP() << "this machine's own name does not resolve";
  EXPECT_EQ(own, 0u);
  // inet_addr gives INADDR_NONE for text that is not an IPv4 address.
  EXPECT_NE(::inet_addr(address), INADDR_NONE) << address;

  EXPECT_EQ(table.IsResolvableEx, nullptr);
  EXPECT_EQ(table.GetIPAddressEx, nullptr);
  EXPECT_EQ(table.ResolveHostNameEx, nullptr);
  EXPECT_EQ(table.IsInNetEx, nullptr);
  EXPECT_EQ(table.SortIpList, nullptr);
}

TEST(SystemLibrary, OnlyTheSystemFolderCounts) {
  // wininet_wpad.dll lies next to this program, where a plain LoadLibrary
  // would find it first.
  ASSERT_TRUE(unique_hmodule(::LoadLibraryW(L"wininet_wpad.dll")));
  // The load above proves that the library can be found by name, so this refusal is due to its
  // folder. The handle from that load is already released, so no loaded copy is left from it.
  EXPECT_FALSE(LoadSystemLibrary(L"wininet_wpad.dll"));
  EXPECT_TRUE(LoadSystemLibrary(L"version.dll"));
  EXPECT_TRUE(LoadSystemLibrary(L"jsproxy.dll"));
}

}  // namespace
