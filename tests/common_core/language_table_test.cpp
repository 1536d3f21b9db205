/*
 * Checks the table that maps a locale id to a resource folder and a Windows language id, and the
 * rule that picks the id. The two steps are separate: ResolveLocaleId may return an id without a
 * row, and LanguageForLocaleId then turns it into English.
 */
#include "common/core/language_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace engb {
namespace {

TEST(LanguageTable, RowsIncludingTheOddOnes) {
  const struct {
    std::int64_t localeId;
    const wchar_t* folder;
    std::uint16_t langId;
  } cases[] = {
      {1, L"\\en-US", 0x0409},  {2, L"\\fr-FR", 0x040C},  {8, L"\\sr-BA", 0x081A},
      {9, L"\\en-UK", 0x0809},  {10, L"\\en-IN", 0x4009}, {11, L"\\de-DE", 0x0407},
      {12, L"\\es-GT", 0x040A}, {13, L"\\es-ES", 0x0C0A}, {22, L"\\zh-TW", 0x0404},
      {23, L"\\ms-MY", 0x043E}, {28, L"\\en-NZ", 0x1409}, {30, L"\\en-CZ", 0x0809},
      {31, L"\\nb-NO", 0x0414}, {32, L"\\fr-FR", 0x040C},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.localeId);
    const LanguageRow& row = LanguageForLocaleId(c.localeId);
    EXPECT_STREQ(row.folder, c.folder);
    EXPECT_EQ(row.langId, c.langId);
  }
}

TEST(LanguageTable, IdsOutsideTheTableMeanEnglish) {
  // The last id is 0xFFFFFFFF as a positive 64-bit number. Id 0 also gives English, although the
  // table has a row 0 of its own.
  for (std::int64_t id : {0LL, -1LL, -2147483648LL, 33LL, 40LL, 4294967295LL}) {
    SCOPED_TRACE(id);
    const LanguageRow& row = LanguageForLocaleId(id);
    EXPECT_STREQ(row.folder, L"\\en-US");
    EXPECT_EQ(row.langId, 0x0409);
  }
}

TEST(LanguageTable, EveryRowIsAFolderName) {
  EXPECT_STREQ(kLanguageTable[0].folder, L"\\Unknown");
  EXPECT_EQ(kLanguageTable[0].langId, 0);
  std::set<std::wstring> folders;
  // Starts at 1 because row 0 is a placeholder with language id 0, which the checks below would
  // reject.
  for (std::size_t i = 1; i < kLanguageCount; ++i) {
    const std::wstring folder = kLanguageTable[i].folder;
    SCOPED_TRACE(i);
    ASSERT_EQ(folder.size(), 6u);
    EXPECT_EQ(folder[0], L'\\');
    EXPECT_EQ(folder[3], L'-');
    EXPECT_NE(kLanguageTable[i].langId, 0);
    folders.insert(folder);
  }
  // Leaving out row 0 gives kLanguageCount - 1 rows, and one repeated folder takes away one more.
  EXPECT_EQ(folders.size(), kLanguageCount - 2) << "only 32 repeats a folder (French)";
}

TEST(LocaleId, PolicyThenRegistryThenEnglish) {
  // A policy id of 0 means that none is set. The expected value has 64 bits so that a "LID" of
  // 0xFFFFFFFF stays 4294967295 instead of turning into -1.
  const struct {
    int policy;
    std::optional<std::uint32_t> lid;
    std::int64_t expected;
  } cases[] = {
      {11, 22u, 11},               // the policy's id wins
      {11, std::nullopt, 11},
      {-3, 22u, -3},               // not 0: used as it is (and means English)
      {0, 22u, 22},                // no policy locale: "LID"
      {0, 40u, 40},
      {0, 0xFFFFFFFFu, 0xFFFFFFFFLL},
      {0, 0u, 1},                  // "LID" 0: English
      {0, std::nullopt, 1},        // no "LID": English
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.policy << " / " << (c.lid ? std::to_string(*c.lid) : "none"));
    EXPECT_EQ(ResolveLocaleId(c.policy, c.lid), c.expected);
  }
}

}  // namespace
}  // namespace engb
