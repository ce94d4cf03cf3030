// Texts whose lines end otherwise than CR LF (an editor or a script on Linux writes LF, an old
// Mac tool CR, a pasted block a mix): every line comes into the note once, whatever form the
// file, an edit of it or a sync tool's conflict copy has, and the note writes CR LF. Against the
// in-memory desktop holding each break as CR LF, as Qt's document does.
#include "core/window/line_ends.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/window/note_window.h"
#include "tests/core/store/store_test_support.h"
#include "tests/core/window/fake_window_services.h"

namespace vokil {
namespace {

using testing::Utf8;
using namespace std::chrono_literals;

struct LineEndCase {
  const char* name;
  const char* end;  // the line end the other writer uses
  bool inPlace;     // written into the same file, or a new file renamed over it
};

void PrintTo(const LineEndCase& c, std::ostream* out) { *out << c.name; }

// `lines` joined by `end` as the data file's text record, with the design's options and frame;
// "mixed" joins them by LF, CR LF and CR in turn.
std::string NoteBytes(const std::vector<std::string>& lines, const std::string& end) {
  static const char* const kMixed[] = {"\n", "\r\n", "\r"};
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += end == "mixed" ? kMixed[(i - 1) % 3] : end;
    text += lines[i];
  }
  return "12,0,0,0\r\n6810,4500,1455,2280\r\n\"" + text + "\"\r\n";
}

class LineEndTest : public testing::StoreDirTest,
                    public ::testing::WithParamInterface<LineEndCase> {
 protected:
  LineEndTest() { desktop_.breaksAsCrLf = true; }

  std::filesystem::path Path() const { return PathOf(); }
  std::string End() const { return GetParam().end; }

  void Start() {
    form_ = std::make_unique<Form1>(desktop_, Path(), [this] { return now_; });
    desktop_.Run(*form_);
  }

  // Another program writes the data file in its own line-end form, and the desktop tells.
  void EditFile(const std::vector<std::string>& lines) {
    const std::string bytes = NoteBytes(lines, End());
    if (GetParam().inPlace) {
      WriteBytes(Path(), bytes);
    } else {
      WriteBytes(PathOf("vokil.dat.new"), bytes);
      std::filesystem::rename(PathOf("vokil.dat.new"), Path());
    }
    form_->NoteFileChanged();
  }

  // Every file in the folder but the data file: copies the note kept aside.
  std::vector<std::string> Copies() const {
    std::vector<std::string> names;
    for (const std::string& name : Entries()) {
      if (name != "vokil.dat" && !name.starts_with("vokil.sync-conflict")) names.push_back(name);
    }
    return names;
  }

  FakeWindowServices desktop_;
  std::unique_ptr<Form1> form_;
  std::chrono::steady_clock::time_point now_{};
};

TEST_P(LineEndTest, AFileInAnotherFormStartsTheNoteWithEachLineOnceAndIsWrittenCrLf) {
  WriteBytes(Path(), NoteBytes({"monday", "tuesday", ""}, End()));
  Start();
  EXPECT_EQ(desktop_.text, u"monday\r\ntuesday\r\n");
  desktop_.text += u"wednesday";
  form_->Settled();
  EXPECT_EQ(ReadBytes(Path()), NoteBytes({"monday", "tuesday", "wednesday"}, "\r\n"));
  EXPECT_EQ(Copies(), std::vector<std::string>{}) << "a line-end form is no reason for a copy";
}

TEST_P(LineEndTest, AnEditAfterAnAutosaveBringsItsLinesOnce) {
  WriteBytes(Path(), NoteBytes({"monday"}, "\r\n"));
  Start();
  desktop_.text = u"monday\r\ntuesday";
  form_->Settled();
  EditFile({"monday", "tuesday", "wednesday"});
  EXPECT_EQ(desktop_.text, u"monday\r\ntuesday\r\nwednesday");
  desktop_.text += u"\r\nthursday";
  form_->Settled();
  EXPECT_EQ(ReadBytes(Path()), NoteBytes({"monday", "tuesday", "wednesday", "thursday"}, "\r\n"));
  EXPECT_EQ(Copies(), std::vector<std::string>{});
}

TEST_P(LineEndTest, AnEditWhileAKeyIsUnsavedIsMergedWithoutDoublingTheNote) {
  WriteBytes(Path(), NoteBytes({"monday", "tuesday"}, "\r\n"));
  Start();
  desktop_.text += u"!";  // typed, not saved yet
  EditFile({"sunday", "monday", "tuesday"});
  EXPECT_EQ(desktop_.text, u"sunday\r\nmonday\r\ntuesday!");
  ASSERT_GE(desktop_.recheckDelay, 0) << "the merged text is to be written";
  now_ += std::chrono::milliseconds(desktop_.recheckDelay);
  form_->Recheck();
  EXPECT_EQ(ReadBytes(Path()), NoteBytes({"sunday", "monday", "tuesday!"}, "\r\n"));
  EXPECT_EQ(Copies(), std::vector<std::string>{});
}

TEST_P(LineEndTest, AConflictCopyInAnotherFormIsMergedOnceAndNotAgainAtTheNextStart) {
  WriteBytes(Path(), NoteBytes({"monday", "tuesday"}, "\r\n"));
  Start();
  WriteBytes(PathOf("vokil.sync-conflict-20240601-101500-ABCDEFG.dat"),
             NoteBytes({"monday", "tuesday", "from the other machine"}, End()));
  form_->NoteFileChanged();
  const std::u16string merged = u"monday\r\ntuesday\r\nfrom the other machine";
  EXPECT_EQ(desktop_.text, merged);
  EXPECT_EQ(form_->Unload(), CloseAnswer::Close);
  form_.reset();

  FakeWindowServices again;
  again.breaksAsCrLf = true;
  Form1 next(again, Path(), [this] { return now_; });
  again.Run(next);
  EXPECT_EQ(again.text, merged) << "the copy's lines came in again";
}

INSTANTIATE_TEST_SUITE_P(Forms, LineEndTest,
                         ::testing::Values(LineEndCase{"lf_renamed", "\n", false},
                                           LineEndCase{"lf_in_place", "\n", true},
                                           LineEndCase{"cr_renamed", "\r", false},
                                           LineEndCase{"cr_in_place", "\r", true},
                                           LineEndCase{"mixed", "mixed", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vokil
