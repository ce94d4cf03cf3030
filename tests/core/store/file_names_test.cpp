// The file steps that every system shares: the names of temporary files and kept copies, how
// many names are tried, and the read and write loops with their limits. The same cases run on
// Linux and under Wine, where names are UTF-16.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/store/file_system.h"

namespace vokil::internal {
namespace {

namespace fs = std::filesystem;

// Goes through fs::path so that one ASCII literal gives the expected name in the platform's own
// characters: bytes on Linux, wide characters on Windows.
NativeName N(const char* ascii) { return fs::path(ascii).native(); }

struct TempNameCase {
  const char* entry;
  bool recognised;
};

// gtest prints a failing parameter through this operator; without it the struct would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const TempNameCase& c) { return out << c.entry; }

class TempNameTest : public testing::TestWithParam<TempNameCase> {};

TEST_P(TempNameTest, RecognisesOnlyTheNamesASaveOfTheFileGives) {
  EXPECT_EQ(IsTempName(N(GetParam().entry), fs::path("vokil.dat")), GetParam().recognised)
      << GetParam().entry;
}

// The number 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value, so a name with
// all twenty digits must still be recognised.
INSTANTIATE_TEST_SUITE_P(
    Names, TempNameTest,
    testing::Values(TempNameCase{".vokil.dat.tmp-0", true},
                    TempNameCase{".vokil.dat.tmp-18446744073709551615", true},
                    TempNameCase{".vokil.dat.tmp-", false},     // no number
                    TempNameCase{".vokil.dat.tmp-12a", false},  // not all digits
                    TempNameCase{".vokil.dat.tmp--1", false},   // a sign is no digit
                    TempNameCase{"vokil.dat.tmp-12", false},    // not hidden
                    TempNameCase{".other.dat.tmp-12", false},   // another file's
                    TempNameCase{".vokil.datx.tmp-12", false},  // another file's
                    TempNameCase{"vokil.dat", false},           // the file itself
                    TempNameCase{"vokil.dat.edited-20240101-000000", false}));

TEST(TempNameTest, MadeNamesAreRecognisedAndCarryTheNumber) {
  const fs::path name("vokil.dat");
  EXPECT_EQ(TempName(name, 42), N(".vokil.dat.tmp-42"));
  // The number differs from run to run, so this holds the maker and the recogniser to the same
  // pattern beyond the fixed 42 above.
  EXPECT_TRUE(IsTempName(TempName(name, RandomNumber()), name));
}

TEST(KeptNameTest, NumbersFromTheSecondName) {
  const fs::path name("vokil.dat");
  // Attempt 1 carries no number and attempt 2 ends in -2, so no kept copy is ever called -1.
  EXPECT_EQ(KeptName(name, ".edited-20240102-030405", 1), N("vokil.dat.edited-20240102-030405"));
  EXPECT_EQ(KeptName(name, ".edited-20240102-030405", 2), N("vokil.dat.edited-20240102-030405-2"));
  EXPECT_EQ(KeptName(name, ".x", 1000), N("vokil.dat.x-1000"));
}

// A name-taking step that answers from a list, one answer an attempt, and records the names.
struct Taker {
  // With no list given, each attempt is answered EEXIST, as if no name were free.
  explicit Taker(std::vector<int> given = {}) : answers(std::move(given)) {}

  std::vector<int> answers;  // past the end: EEXIST
  std::vector<NativeName> tried;

  // The step holds a pointer to this Taker, which must therefore outlive it; that is also how a
  // test can look at tried after the call.
  TakeName Step() {
    return [this](const NativeName& name) {
      tried.push_back(name);
      // The name is already recorded, so the size is the attempt's number. With answers {EEXIST,
      // 0}, attempt 1 reads answers[0], attempt 2 reads answers[1], and attempt 3 is past the end
      // and gets EEXIST.
      return tried.size() <= answers.size() ? answers[tried.size() - 1] : EEXIST;
    };
  }
};

// The closure keeps the pointer and not a copy of the text, so step must outlive it, as a string
// literal does.
NameFailure FailWith(const char* step) {
  return [step](int error) { return Failed(step, error); };
}

TEST(TakeKeptNameTest, TakesTheFirstFreeNameInOrder) {
  Taker taker{{EEXIST, EEXIST, 0}};
  EXPECT_EQ(TakeKeptName(fs::path("n"), ".k", taker.Step(), FailWith("x")), N("n.k-3"));
  EXPECT_EQ(taker.tried, (std::vector<NativeName>{N("n.k"), N("n.k-2"), N("n.k-3")}));
}

TEST(TakeKeptNameTest, StopsAtTheFirstOtherFailure) {
  // The 0 in third place would let a loop that carried on past EACCES succeed; two recorded names
  // show that it stopped.
  Taker taker{{EEXIST, EACCES, 0}};
  try {
    TakeKeptName(fs::path("n"), ".k", taker.Step(), FailWith("cannot copy"));
    FAIL() << "no failure";
  } catch (const FileSystemError& failure) {
    EXPECT_EQ(failure.step, "cannot copy");
    EXPECT_EQ(failure.error, EACCES);
  }
  EXPECT_EQ(taker.tried.size(), 2u);
}

TEST(TakeKeptNameTest, GivesUpWhenEveryNumberedNameIsTaken) {
  Taker taker;
  EXPECT_THROW(TakeKeptName(fs::path("n"), ".k", taker.Step(), FailWith("x")), FileSystemError);
  // An assertion that ends the test, because back() on an empty vector is undefined. The names run
  // n.k, n.k-2 up to n.k-1000, which makes 1000 attempts since -1 is skipped.
  ASSERT_EQ(taker.tried.size(), std::size_t(kMaxKeptNumber));
  EXPECT_EQ(taker.tried.back(), N("n.k-1000"));
}

TEST(TakeTempNameTest, TriesFreshTemporaryNamesUntilOneIsFree) {
  Taker taker{{EEXIST, 0}};
  const NativeName taken = TakeTempName(fs::path("n"), taker.Step(), FailWith("x"));
  // Temporary names cannot be predicted here, so the test checks their pattern and that the name
  // returned is the one answered with 0. The count must hold before tried[1] is read.
  ASSERT_EQ(taker.tried.size(), 2u);
  EXPECT_EQ(taken, taker.tried[1]);
  EXPECT_TRUE(IsTempName(taker.tried[0], fs::path("n")));
  EXPECT_TRUE(IsTempName(taken, fs::path("n")));
}

TEST(TakeTempNameTest, GivesUpAfterItsAttemptsOrAtAnotherFailure) {
  Taker full;
  try {
    TakeTempName(fs::path("n"), full.Step(), FailWith("x"));
    FAIL() << "no failure";
  } catch (const FileSystemError& failure) {
    EXPECT_EQ(failure.error, EEXIST);
  }
  EXPECT_EQ(full.tried.size(), std::size_t(kTempNameAttempts));
  // A read-only file system would refuse any other name as well, so one attempt is expected and
  // not the full number.
  Taker refused{{EROFS}};
  EXPECT_THROW(TakeTempName(fs::path("n"), refused.Step(), FailWith("x")), FileSystemError);
  EXPECT_EQ(refused.tried.size(), 1u);
}

// A file's bytes handed out a few at a time, as a system's reads may hand them.
ReadPiece ReadFrom(const std::string& content, std::size_t most = 3) {
  // The position lives in the closure, hence mutable, and each ReadFrom call starts again at byte
  // 0. The content is held by reference and must outlive the reader.
  return [&content, most, at = std::size_t{0}](char* buffer, std::size_t size) mutable {
    // The smallest of the room offered, the piece limit and what is left: seven bytes with a limit
    // of 3 come as 3, 3, 1 and then 0, which marks the end.
    const std::size_t n = std::min({size, most, content.size() - at});
    content.copy(buffer, n, at);
    at += n;
    return n;
  };
}

TEST(ReadAllTest, ReadsToTheEndWhateverTheSizeSaid) {
  const std::string content = "12,0,0,0\r\n6810,4500,1455,2280\r\n\"text\"\r\n";
  EXPECT_EQ(ReadAll(std::int64_t(content.size()), ReadFrom(content)), content);
  // A file that grew since its size was asked, and one that shrank.
  EXPECT_EQ(ReadAll(4, ReadFrom(content)), content);
  // The size says 117 bytes and only 39 come, so the result must end where the reads ended, with
  // no padding.
  EXPECT_EQ(ReadAll(std::int64_t(content.size()) * 3, ReadFrom(content)), content);
  EXPECT_EQ(ReadAll(0, ReadFrom({})), "");
}

TEST(ReadAllTest, RefusesAFileLargerThanANoteWithoutReadingIt) {
  bool read = false;
  try {
    // The callback only sets the flag, so the check after the catch proves that the size alone led
    // to the refusal.
    ReadAll(kLargestNoteFile + 1, [&](char*, std::size_t) {
      read = true;
      return std::size_t{0};
    });
    FAIL() << "no failure";
  } catch (const FileSystemError& failure) {
    EXPECT_EQ(failure.problem, NoteFileProblem::kTooLarge);
    EXPECT_EQ(failure.size, kLargestNoteFile + 1);
  }
  EXPECT_FALSE(read);
}

TEST(WriteAllTest, WritesEveryByteThroughShortWrites) {
  std::string written;
  WriteAll("a note's bytes", [&](const char* bytes, std::size_t size) {
    // Takes at most four bytes a call, so the 14 bytes go out as 4, 4, 4 and 2, and each call must
    // start where the last one ended.
    const std::size_t n = std::min<std::size_t>(size, 4);
    written.append(bytes, n);
    return n;
  });
  EXPECT_EQ(written, "a note's bytes");
}

TEST(WriteAllTest, AWriteThatWritesNothingFails) {
  try {
    // A loop that merely retried would never end here, since no call makes progress; the test
    // expects an EIO failure instead.
    WriteAll("x", [](const char*, std::size_t) { return std::size_t{0}; });
    FAIL() << "no failure";
  } catch (const FileSystemError& failure) {
    EXPECT_EQ(failure.step, "cannot write the data");
    EXPECT_EQ(failure.error, EIO);
  }
}

TEST(CopyAllTest, CopiesMoreThanOneBufferWhole) {
  std::string content(200000, '\0');
  // The values repeat every 251 bytes, a prime, so a piece copied from an offset wrong by a power
  // of two would not match.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 % 251);
  std::string copy;
  CopyAll(ReadFrom(content, 70000), [&](const char* bytes, std::size_t size) {
    copy.append(bytes, size);
    return size;
  });
  EXPECT_EQ(copy, content);
}

TEST(FailureTest, AFolderThatRefusesIsNamedOnlyWhenItRefused) {
  const FileSystemError refused = CannotMakeIn(fs::path("folder"), "cannot create", EACCES, true);
  EXPECT_EQ(refused.problem, NoteFileProblem::kFolderNotWritable);
  EXPECT_EQ(refused.folder, fs::path("folder"));
  EXPECT_TRUE(refused.step.empty());
  const FileSystemError other = CannotMakeIn(fs::path("folder"), "cannot create", ENOSPC, false);
  EXPECT_EQ(other.problem, NoteFileProblem::kSystem);
  EXPECT_EQ(other.step, "cannot create");
  EXPECT_EQ(other.error, ENOSPC);
}

}  // namespace
}  // namespace vokil::internal
