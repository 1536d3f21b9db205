/*
 * Tests the registry wrapper CRegistryTolvane against the real registry, under a key of its own
 * that the fixture deletes before and after each test. SetRaw stores values with the Windows API
 * directly, so the typed reads are checked against data the wrapper did not encode. The tests then
 * reopen the key read-only and look at values, sizes and exact error codes, and go on to recursive
 * deletion and renaming.
 */
#include "common/outside/corekit.h"

#include "tests/support/win_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace engb::test;

namespace {

const wchar_t kTestKey[] = L"SOFTWARE\\engb-test\\corekit";
// Both masks must name the same registry view. In a 64-bit process, writing through one view of
// SOFTWARE and reading through the other would reach different keys.
constexpr REGSAM kRead = KEY_READ | KEY_WOW64_32KEY;
constexpr REGSAM kAll = KEY_ALL_ACCESS | KEY_WOW64_32KEY;

class RegistryTolvaneTest : public testing::Test {
 protected:
  // Deletes the parent of the test key, so nothing of an earlier run is left. The tree is normally
  // absent here, and that has to count as success.
  void SetUp() override { ASSERT_TRUE(DeleteHklmKey32(L"SOFTWARE\\engb-test")); }
  void TearDown() override { DeleteHklmKey32(L"SOFTWARE\\engb-test"); }

  void SetRaw(const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
    CRegistryTolvane key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kTestKey, nullptr, 0, kAll, nullptr, nullptr), ERROR_SUCCESS);
    // A null name writes the key's default value. The size is in bytes and, for strings, has to
    // include the terminator: L"hello" takes 6 * 2 = 12.
    ASSERT_EQ(::RegSetValueExW(key.m_hKey, name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
  }
};

TEST_F(RegistryTolvaneTest, OpenReportsAMissingKeyAsTwo) {
  CRegistryTolvane key;
  // Set to a known value so that the check below can show that a failed Open leaves no handle
  // behind.
  key.m_hKey = nullptr;
  EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, kTestKey, kRead), 2);
  EXPECT_EQ(key.m_hKey, nullptr);
}

TEST_F(RegistryTolvaneTest, TypedValuesRoundTripAndMismatchesFail) {
  const ULONGLONG qword = 0x1122334455667788ULL;
  // The zero in the middle shows that the length comes from the registry and not from a
  // terminator.
  const BYTE blob[] = {1, 2, 3, 0, 255};
  const wchar_t text[] = L"hello";
  SetRaw(L"q", REG_QWORD, &qword, sizeof qword);
  SetRaw(L"b", REG_BINARY, blob, sizeof blob);
  SetRaw(L"s", REG_SZ, text, sizeof text);
  // 16 bytes are the 7 letters and the terminator, 2 bytes each.
  SetRaw(nullptr, REG_SZ, L"default", 16);
  {
    CRegistryTolvane writer;
    ASSERT_EQ(writer.Create(HKEY_LOCAL_MACHINE, kTestKey, nullptr, 0, kAll, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(writer.SetDWORDValue(L"d", 0xCAFEu), ERROR_SUCCESS);
  }

  CRegistryTolvane key;
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kTestKey, kRead), ERROR_SUCCESS);
  DWORD dword = 0;
  EXPECT_EQ(key.QueryDWORDValue(L"d", dword), ERROR_SUCCESS);
  EXPECT_EQ(dword, 0xCAFEu);
  ULONGLONG q = 0;
  EXPECT_EQ(key.QueryQWORDValue(L"q", q), ERROR_SUCCESS);
  EXPECT_EQ(q, qword);

  BYTE* data = nullptr;
  ULONG bytes = 0;
  ASSERT_EQ(key.QueryBinaryValue(L"b", data, bytes), ERROR_SUCCESS);
  // The query allocates the array and the caller must free it. Holding it here also keeps it from
  // being lost when data is passed to a later query.
  std::unique_ptr<BYTE[]> owned(data);
  ASSERT_EQ(bytes, sizeof blob);
  EXPECT_EQ(std::memcmp(data, blob, sizeof blob), 0);

  wchar_t buffer[16];
  // Goes in as the buffer's capacity in characters and comes back as the length with the
  // terminator, 5 + 1 = 6 for "hello". It must therefore be set again before each query.
  ULONG chars = 16;
  EXPECT_EQ(key.QueryStringValue(L"s", buffer, &chars), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, L"hello");
  EXPECT_EQ(chars, 6u);
  chars = 16;
  EXPECT_EQ(key.QueryStringValue(nullptr, buffer, &chars), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, L"default");
  // Three characters cannot hold the six that are needed, so the call must report this and not
  // return a cut string.
  chars = 3;
  EXPECT_EQ(key.QueryStringValue(L"s", buffer, &chars), ERROR_MORE_DATA);

  const struct {
    const wchar_t* name;
  } mismatches[] = {{L"s"}, {L"b"}, {L"q"}};
  // The stored type has to match the one asked for. A wrong type gives ERROR_INVALID_DATA, which
  // callers can tell from the ERROR_FILE_NOT_FOUND of a missing value.
  for (const auto& m : mismatches) EXPECT_EQ(key.QueryDWORDValue(m.name, dword), ERROR_INVALID_DATA);
  EXPECT_EQ(key.QueryQWORDValue(L"d", q), ERROR_INVALID_DATA);
  EXPECT_EQ(key.QueryBinaryValue(L"s", data, bytes), ERROR_INVALID_DATA);
  EXPECT_EQ(key.QueryDWORDValue(L"missing", dword), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTolvaneTest, RecurseDeleteKeyRemovesTheSubtree) {
  {
    CRegistryTolvane deep;
    // Creates the levels in between as well, so the delete below meets nested subkeys, which a
    // plain RegDeleteKey refuses to remove.
    ASSERT_EQ(deep.Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\engb-test\\corekit\\a\\b", nullptr, 0, kAll, nullptr,
                          nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(deep.SetDWORDValue(L"v", 1), ERROR_SUCCESS);
  }
  CRegistryTolvane tool;
  EXPECT_EQ(tool.RecurseDeleteKey(HKEY_LOCAL_MACHINE, nullptr, kTestKey, KEY_WOW64_32KEY), ERROR_SUCCESS);
  CRegistryTolvane probe;
  EXPECT_EQ(probe.Open(HKEY_LOCAL_MACHINE, kTestKey, kRead), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(probe.Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\engb-test", kRead), ERROR_SUCCESS) << "the parent stays";
}

TEST_F(RegistryTolvaneTest, RenameRegistryEntryMovesDataAndType) {
  const wchar_t name[] = L"Quenvar Antivirus";
  SetRaw(L"DisplayName", REG_SZ, name, sizeof name);
  EXPECT_EQ(CRegistryTolvane::RenameRegistryEntry(kTestKey, L"DisplayName", L"HiddenDisplayName", KEY_WOW64_32KEY), 1);
  CRegistryTolvane key;
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kTestKey, kRead), ERROR_SUCCESS);
  wchar_t buffer[64];
  ULONG chars = 64;
  EXPECT_EQ(key.QueryStringValue(L"HiddenDisplayName", buffer, &chars), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, name);
  chars = 64;
  EXPECT_EQ(key.QueryStringValue(L"DisplayName", buffer, &chars), ERROR_FILE_NOT_FOUND);

  // The old name is gone by now, so the answer 1 rests on the new name being there. With "Other"
  // as the target below, neither name exists and the answer is 0.
  EXPECT_EQ(CRegistryTolvane::RenameRegistryEntry(kTestKey, L"DisplayName", L"HiddenDisplayName", KEY_WOW64_32KEY), 1)
      << "renamed before: the same answer again";
  chars = 64;
  EXPECT_EQ(key.QueryStringValue(L"HiddenDisplayName", buffer, &chars), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, name) << "and the data stays";
  EXPECT_EQ(CRegistryTolvane::RenameRegistryEntry(kTestKey, L"DisplayName", L"Other", KEY_WOW64_32KEY), 0)
      << "nothing to rename";
  EXPECT_EQ(CRegistryTolvane::RenameRegistryEntry(L"SOFTWARE\\engb-test\\none", L"a", L"b", KEY_WOW64_32KEY), 0);
}

}  // namespace
