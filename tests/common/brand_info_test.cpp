/*
 * Checks the brand name and number that processes share through a named memory block. The process
 * that creates the block fills it from the registry, and later ones read the block. The cases
 * therefore run common_child, which maps the block, prints it and, given two events, keeps it
 * mapped until told to go.
 */
#include "common/brand_info.h"

#include "common/install_locations.h"
#include "tests/support/win_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace engb;
using namespace engb::test;

namespace {

TEST(BrandInfo, UnmappedBlockGivesTheDefaultNameAndNumberZero) {
  // This process never maps the block.
  EXPECT_STREQ(GetBrandName(), L"Quenvar Business AeroLume");
  EXPECT_EQ(brandId(), 0u);
}

TEST(BrandInfo, CreatorFillsTheBlockAndLaterProcessesReuseItUnchanged) {
  ScopedHklmValue name(kInstallRecordKey, kValueProductName, std::wstring(L"Contoso Endpoint"));
  ScopedHklmValue id(GetProductRegistryKey(), kValueBrandId, DWORD{7});
  auto ready = MakeEvent(L"engb-test-brand-ready");
  auto hold = MakeEvent(L"engb-test-brand-hold");
  Child creator(L"common_child.exe", L"brand engb-test-brand-ready engb-test-brand-hold");
  ASSERT_TRUE(creator.started());
  // The child signals after it has printed, so the registry may change from here on without
  // touching what it read.
  ASSERT_EQ(::WaitForSingleObject(ready.get(), 30000), WAIT_OBJECT_0);

  {
    ScopedHklmValue renamed(kInstallRecordKey, kValueProductName, std::wstring(L"Renamed Meanwhile"));
    ScopedHklmValue renumbered(GetProductRegistryKey(), kValueBrandId, DWORD{9});
    const ChildResult second = RunChild(L"common_child.exe", L"brand");
    EXPECT_EQ(second.output, "mapped=1\nid=7\nname=Contoso Endpoint\n") << "the first process's block is reused";

    ::SetEvent(hold.get());
    // The block lasts as long as some process holds it. The creator must be gone before the next
    // child starts, or that child would find 7 again instead of reading 9.
    ASSERT_EQ(creator.Wait(), DWORD{0});
    EXPECT_EQ(creator.output(), "mapped=1\nid=7\nname=Contoso Endpoint\n");

    const ChildResult fresh = RunChild(L"common_child.exe", L"brand");
    EXPECT_EQ(fresh.output, "mapped=1\nid=9\nname=Renamed Meanwhile\n") << "a new block reads the registry again";
  }
}

TEST(BrandInfo, NameThatDoesNotFitFallsBackToTheDefault) {
  // The field holds 80 characters with the terminator, so 80 letters are one too many. The default
  // is used instead of a shortened name.
  ScopedHklmValue name(kInstallRecordKey, kValueProductName, std::wstring(80, L'N'));
  const ChildResult result = RunChild(L"common_child.exe", L"brand");
  EXPECT_EQ(result.output, "mapped=1\nid=0\nname=Quenvar Business AeroLume\n");
}

TEST(BrandInfo, NameWithoutTerminatorInTheSharedBlockIsCutAtItsField) {
  auto ready = MakeEvent(L"engb-test-brand-ready");
  auto hold = MakeEvent(L"engb-test-brand-hold");
  Child creator(L"common_child.exe", L"brand engb-test-brand-ready engb-test-brand-hold");
  ASSERT_TRUE(creator.started());
  ASSERT_EQ(::WaitForSingleObject(ready.get(), 30000), WAIT_OBJECT_0);
  {
    // Any user may write the block: fill the name and what follows it.
    unique_handle mapping(::OpenFileMappingW(FILE_MAP_WRITE, FALSE, kBrandBlockName));
    ASSERT_TRUE(mapping);
    unique_view view(::MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(BrandBlock)));
    ASSERT_TRUE(view);
    auto* block = static_cast<BrandBlock*>(view.get());
    // Overwrites the terminator as well. A reader that looked for one would run on into the next
    // field and print AA after the 80 letters.
    for (auto& c : block->productName) c = u'X';
    block->reserved = 0x00410041;  // "AA" if read as text
    const ChildResult reader = RunChild(L"common_child.exe", L"brand");
    EXPECT_EQ(reader.output, "mapped=1\nid=0\nname=" + std::string(80, 'X') + "\n");
  }
  ::SetEvent(hold.get());
  EXPECT_EQ(creator.Wait(), DWORD{0});
}

}  // namespace
