// The names sync tools give conflict copies of the data file, and the search beside it.
#include "core/store/conflict_copies.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

// One row of the name table: a candidate file name and the verdict expected when it is judged
// against "vokil.dat".
struct NameCase {
  const char* name;
  bool conflictCopy;
};

class ConflictNameTest : public ::testing::TestWithParam<NameCase> {};

// Passes bare strings and creates no files, so the verdict rests on the two names alone; the
// failing name is streamed because the parameter's index would not identify it.
TEST_P(ConflictNameTest, IsToldByItsName) {
  EXPECT_EQ(IsConflictCopyName(GetParam().name, "vokil.dat"), GetParam().conflictCopy)
      << GetParam().name;
}

// The rejected rows stay close to accepted ones: nothing after "sync-conflict-", ".tmp" after the
// extension, another stem, or parentheses without a conflict marker.
INSTANTIATE_TEST_SUITE_P(
    Names, ConflictNameTest,
    ::testing::Values(NameCase{"vokil.sync-conflict-20240601-101500-ABCDEFG.dat", true},
                      NameCase{"vokil (Hana's conflicted copy 2024-06-01).dat", true},
                      NameCase{"vokil (conflicted copy 2024-06-01 101500).dat", true},
                      NameCase{"vokil (SFConflict hana@example.com 2024-06-01-10-15-00).dat", true},
                      NameCase{"vokil_conflict-20240601-101500.dat", true},
                      NameCase{"vokil.dat", false}, NameCase{"vokil (copy).dat", false},
                      NameCase{"vokil.sync-conflict-.dat", false},
                      NameCase{"vokil.sync-conflict-20240601-101500-ABCDEFG.dat.tmp", false},
                      NameCase{"other.sync-conflict-20240601-101500-ABCDEFG.dat", false},
                      NameCase{"vokil.dat.edited-20240601-101500", false},
                      NameCase{".syncthing.vokil.dat.tmp", false}));

class ConflictSearchTest : public testing::StoreDirTest {};

TEST_F(ConflictSearchTest, FindsOnlyRegularFilesBesideTheDataFile) {
  const std::filesystem::path dat = PathOf();
  WriteBytes(Dir() / "vokil.sync-conflict-20240601-101500-ABCDEFG.dat", "x");
  WriteBytes(Dir() / "vokil (conflicted copy 2024-06-01 101500).dat", "y");
  WriteBytes(Dir() / "vokil (copy).dat", "z");
  // This name is accepted in the table above, so only being a directory can keep it out of the
  // result; if creation failed, the check would prove nothing.
  ASSERT_TRUE(std::filesystem::create_directory(Dir() / "vokil_conflict-20240601-101500.dat"));
  const std::vector<std::filesystem::path> found = FindConflictCopies(dat);
  // Vector equality also fixes the order: after "vokil", a space (0x20) sorts before a dot (0x2E),
  // the reverse of the order in which the files were written.
  EXPECT_EQ(found, (std::vector<std::filesystem::path>{
                       Dir() / "vokil (conflicted copy 2024-06-01 101500).dat",
                       Dir() / "vokil.sync-conflict-20240601-101500-ABCDEFG.dat"}));
}

}  // namespace
}  // namespace vokil
