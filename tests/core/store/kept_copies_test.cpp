// The copies the note keeps beside the data file: who may read them, and which of them the cap
// of each kind lets go.
#include "core/store/kept_copies.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

using testing::StoreDirTest;
using testing::Utf8;

namespace fs = std::filesystem;

constexpr char kNote[] = "12,0,0,0\r\n1,2,3,4\r\n\"the file's text\"\r\n";

NoteState Values(std::u16string text) {
  NoteState values;
  values.Text = std::move(text);
  return values;
}

TextPieces PiecesOf(const std::u16string& text) {
  return [text](const std::function<void(std::u16string_view)>& take) { take(text); };
}

std::u16string Numbered(std::u16string text, int number) {
  for (const char digit : std::to_string(number)) text += char16_t(digit);
  return text;
}

// The texts of the copies of `kind` beside the data file in `folder`, in the order of their
// texts' order.
std::vector<std::u16string> KeptTexts(const fs::path& folder, const std::string& kind) {
  std::vector<fs::path> copies;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (Utf8(entry.path().filename()).starts_with("vokil.dat." + kind + "-")) {
      copies.push_back(entry.path());
    }
  }
  std::vector<std::u16string> texts;
  for (const fs::path& copy : copies) texts.push_back(ReadNoteFile(copy).Text);
  std::sort(texts.begin(), texts.end());
  return texts;
}

#ifndef _WIN32

class KeptModeTest : public StoreDirTest, public ::testing::WithParamInterface<mode_t> {};

// Both kinds of copy, the file's own bytes and the note's text written aside, may be read by
// whoever may read the data file and by nobody else, whatever any new file would get.
TEST_P(KeptModeTest, EveryCopyTakesTheDataFilesPermissions) {
  WriteBytes(PathOf(), kNote);
  ASSERT_EQ(::chmod(PathOf().c_str(), GetParam()), 0);
  const mode_t umask = ::umask(0);  // a new file would be readable and writable by everyone
  const fs::path bytes = KeepDistinctCopyOfNoteFile(PathOf(), "edited");
  const fs::path typed = KeepNoteAside(PathOf(), Values({}), PiecesOf(u"typed words"),
                                       NoteEncoding::Cp932, "typed");
  ::umask(umask);
  EXPECT_EQ(testing::ModeOf(bytes) & 0777, GetParam() & 0666);
  EXPECT_EQ(testing::ModeOf(typed) & 0777, GetParam() & 0666);
  EXPECT_EQ(ReadNoteFile(typed).Text, u"typed words");
}

INSTANTIATE_TEST_SUITE_P(Modes, KeptModeTest, ::testing::Values(0600, 0640, 0644, 0700),
                         [](const ::testing::TestParamInfo<mode_t>& info) {
                           return "Mode" + std::to_string(info.param >> 6) +
                                  std::to_string((info.param >> 3) & 7) +
                                  std::to_string(info.param & 7);
                         });

#endif  // !_WIN32

struct CapCase {
  const char* name;
  int held;    // copies made first whose words the note still holds
  int unique;  // copies made next whose words only they hold
  std::size_t pilingUp;
};

void PrintTo(const CapCase& c, std::ostream* out) { *out << c.name; }

class KeptCapTest : public StoreDirTest, public ::testing::WithParamInterface<CapCase> {};

// Past the cap only copies whose every word is held elsewhere go, oldest first; the others stay
// however many there are, and the count beyond the cap says that they pile up.
TEST_P(KeptCapTest, OnlyCopiesWhoseWordsAreHeldElsewhereGo) {
  const CapCase& c = GetParam();
  WriteBytes(PathOf(), kNote);
  const KeptCopyRemovable removable = [](const NoteState& copy) {
    return copy.Text.starts_with(u"held");
  };
  std::size_t pilingUp = 99;
  std::vector<std::u16string> unique;
  auto keep = [&](const std::u16string& text) {
    KeepNoteAside(PathOf(), Values({}), PiecesOf(text), NoteEncoding::Cp932, "typed", removable,
                  &pilingUp);
  };
  for (int i = 0; i < c.held; ++i) keep(Numbered(u"held ", i));
  for (int i = 0; i < c.unique; ++i) {
    unique.push_back(Numbered(u"only here ", i));
    keep(unique.back());
  }
  const std::vector<std::u16string> kept = KeptTexts(Dir(), "typed");
  for (const std::u16string& text : unique) {
    EXPECT_NE(std::find(kept.begin(), kept.end(), text), kept.end())
        << "deleted the only copy of " << Utf8(text);
  }
  const std::size_t total = std::size_t(c.held + c.unique);
  const std::size_t cap = kKeptCopiesPerKind;
  EXPECT_EQ(kept.size(), std::max(std::min(total, cap), std::size_t(c.unique)));
  EXPECT_EQ(pilingUp, c.pilingUp);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, KeptCapTest,
    ::testing::Values(CapCase{"WithinTheCap", 5, 5, 0}, CapCase{"HeldOnesGoFirst", 15, 10, 0},
                      CapCase{"OnlyUniqueOnesPileUp", 3, kKeptCopiesPerKind + 4, 4},
                      CapCase{"NoneHeld", 0, kKeptCopiesPerKind + 1, 1}),
    [](const ::testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

// A copy that does not read as a note may hold anything: it is never taken for held.
TEST_F(KeptCapTest, ACopyThatDoesNotReadStays) {
  WriteBytes(PathOf(), "not a note");
  const fs::path odd = KeepDistinctCopyOfNoteFile(PathOf(), "unreadable");
  std::size_t pilingUp = 0;
  for (int i = 0; i < kKeptCopiesPerKind; ++i) {
    WriteBytes(PathOf(), "not a note either " + std::to_string(i));
    KeepDistinctCopyOfNoteFile(PathOf(), "unreadable", [](const NoteState&) { return true; },
                               &pilingUp);
  }
  EXPECT_TRUE(fs::exists(odd));
  EXPECT_EQ(pilingUp, 1u);
}

}  // namespace
}  // namespace vokil
