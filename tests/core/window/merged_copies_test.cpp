// The memory of the conflict copies merged: each copy's text once, by the note it went into, the
// newest merges kept past the cap, and read back by a later run from its file.
#include "core/window/merged_copies.h"

#include <gtest/gtest.h>

#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

class MergedCopiesTest : public testing::StoreDirTest {};

TEST_F(MergedCopiesTest, KeepsTheNewestMergesAcrossRuns) {
  const std::filesystem::path memory = Dir() / "state" / "merged-copies";
  const std::filesystem::path note = Dir() / "vokil.dat";
  const std::filesystem::path copy = Dir() / "vokil.sync-conflict-20240601-101500-ABCDEFG.dat";
  constexpr std::uint64_t kNewest = MergedCopies::kRemembered;  // one merge past the cap
  {
    MergedCopies merged(memory);
    for (std::uint64_t hash = 0; hash <= kNewest; ++hash) merged.Add(note, copy, hash, 10);
    EXPECT_FALSE(merged.Has(note, copy, 0, 10)) << "the oldest goes past the cap";
    EXPECT_TRUE(merged.Has(note, copy, 1, 10));
  }
  MergedCopies later(memory);
  EXPECT_TRUE(later.Has(note, copy, kNewest, 10));
  EXPECT_TRUE(later.Has(note, copy, 1, 10));
  EXPECT_FALSE(later.Has(note, copy, 0, 10));
  EXPECT_FALSE(later.Has(note, copy, 1, 11)) << "another text of the copy";
  EXPECT_FALSE(later.Has(note, Dir() / "vokil (conflicted copy).dat", 1, 10));
  EXPECT_FALSE(later.Has(Dir() / "other" / "vokil.dat", copy, 1, 10)) << "another note's";
}

}  // namespace
}  // namespace vokil
