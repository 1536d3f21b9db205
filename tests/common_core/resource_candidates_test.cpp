/*
 * Checks the ordered list of places for the text resource file and the choice among them.
 * ResourceCandidates builds the list from a language, and ChooseResourceCandidate walks it with
 * two callbacks, one for whether a file exists and one that tries to load it. Installed fakes both
 * with sets of indexes and records the load attempts, so the tests need no files.
 */
#include "common/core/resource_candidates.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace engb {
namespace {

using Base = ResourceBase;

TEST(ResourceCandidates, OwnLanguageThenEnglishThenNeutralEachBesideTheProgramFirst) {
  // The language comes with its leading backslash and is joined straight onto "resources".
  const ResourceCandidateList list = ResourceCandidates(L"\\de-DE");
  const ResourceCandidate expected[] = {
      {Base::ExecutableFolder, L"resources\\de-DE\\Uitext.dll.mui"},
      {Base::InstallFolder, L"resources\\de-DE\\Uitext.dll.mui"},
      {Base::ExecutableFolder, L"resources\\en-US\\Uitext.dll.mui"},
      {Base::InstallFolder, L"resources\\en-US\\Uitext.dll.mui"},
      {Base::ExecutableFolder, L"resources\\Uitext.dll"},
      {Base::InstallFolder, L"resources\\Uitext.dll"},
  };
  // The list alone bounds the loop, so expected needs a row for each candidate.
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].base, expected[i].base);
    EXPECT_EQ(list[i].relative, expected[i].relative);
  }
  EXPECT_EQ(LanguageResourceFile(L"\\zh-TW"), L"resources\\zh-TW\\Uitext.dll.mui");
}

// Which files exist and which of them load, by candidate index; the loads
// that were tried are recorded.
struct Installed {
  std::set<std::size_t> present;
  std::set<std::size_t> loadable;
  std::vector<std::size_t> tried;

  std::optional<std::size_t> Choose(const ResourceCandidateList& list) {
    // The index comes from the element's address, so it is right only for references into this
    // list, not for copies.
    auto index = [&](const ResourceCandidate& c) { return static_cast<std::size_t>(&c - list.data()); };
    return ChooseResourceCandidate(
        list, [&](const ResourceCandidate& c) { return present.count(index(c)) > 0; },
        [&](const ResourceCandidate& c) {
          tried.push_back(index(c));
          return loadable.count(index(c)) > 0;
        });
  }
};

TEST(ResourceCandidates, EachIsChosenWhenItIsTheOnlyOne) {
  const ResourceCandidateList list = ResourceCandidates(L"\\fr-FR");
  for (std::size_t only = 0; only < kResourceCandidateCount; ++only) {
    SCOPED_TRACE(only);
    Installed installed{{only}, {only}, {}};
    EXPECT_EQ(installed.Choose(list), only);
    EXPECT_EQ(installed.tried, std::vector<std::size_t>{only}) << "files that are missing are not loaded";
  }
}

// A missing file is not even tried: with 0, 2 and 3 present and only 3 loadable, candidate 1 is
// skipped, 0 and 2 fail to load, and 3 is chosen.
TEST(ResourceCandidates, FirstThatExistsAndLoads) {
  const ResourceCandidateList list = ResourceCandidates(L"\\fr-FR");
  const struct {
    const char* what;
    std::set<std::size_t> present;
    std::set<std::size_t> loadable;
    std::optional<std::size_t> chosen;
    std::vector<std::size_t> tried;
  } cases[] = {
      {"all there", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, 0, {0}},
      {"install folder before English", {1, 2}, {1, 2}, 1, {1}},
      {"damaged files are passed over", {0, 2, 3}, {3}, 3, {0, 2, 3}},
      {"loadable but missing counts as missing", {4}, {0, 1, 4}, 4, {4}},
      {"nothing there", {}, {0, 1, 2, 3, 4, 5}, std::nullopt, {}},
      {"nothing loads", {0, 5}, {}, std::nullopt, {0, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Installed installed{c.present, c.loadable, {}};
    // Choose must run before tried is compared, as it fills it.
    EXPECT_EQ(installed.Choose(list), c.chosen);
    EXPECT_EQ(installed.tried, c.tried);
  }
}

}  // namespace
}  // namespace engb
