// Writing the data file: the exact bytes, round trips through a real file, the choice between
// code page 932 and UTF-8, and replacing the file safely.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "core/store/note_file.h"
#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

using testing::Escaped;
using testing::ErrorOf;
using testing::Names;
using testing::StoreDirTest;
using testing::Utf8;
#ifndef _WIN32
using testing::ExitCodeInChild;
using testing::MakeSocket;
using testing::ModeOf;
#endif

using WriteTest = StoreDirTest;

// Font size and the three flags keep the defaults of NoteState, which the byte tests below see as
// a first record of "12,0,0,0". The arguments stand in the order in which the second record lists
// them: width, height, top, left.
NoteState Geometry(float width, float height, float top, float left, const std::u16string& text) {
  NoteState state;
  state.Width = width;
  state.Height = height;
  state.Top = top;
  state.Left = left;
  state.Text = text;
  return state;
}

TEST_F(WriteTest, WritesThreeRecordsInCodePage932) {
  // The text holds a comma and a line break on purpose: both go out as they are, and only the
  // quotes around the third record keep them from being taken for separators.
  WriteNoteFile(PathOf(), Geometry(6780, 4125, 1755, 2295, u"hello, world\r\nline 2"));
  EXPECT_EQ(Escaped(ReadBytes(PathOf())),
            Escaped("12,0,0,0\r\n6780,4125,1755,2295\r\n\"hello, world\r\nline 2\"\r\n"));
}

TEST_F(WriteTest, WritesFlagsAndEmptyNote) {
  // StayOnTop is left at its default, so "11.25,1,0,-1" also fixes the order of the first record:
  // font size, BlankOnStart, StayOnTop, CornerFocus. An empty text still gets its record, written
  // as two quotes.
  NoteState state = Geometry(6810, 4500, 1455, 2280, u"");
  state.FontSize = 11.25f;
  state.BlankOnStart = 1;
  state.CornerFocus = -1;
  WriteNoteFile(PathOf(), state);
  EXPECT_EQ(Escaped(ReadBytes(PathOf())),
            Escaped("11.25,1,0,-1\r\n6810,4500,1455,2280\r\n\"\"\r\n"));
}

TEST_F(WriteTest, DoublesQuotesInTheText) {
  // Each quote in the text is written twice, and one more pair encloses the record. The five
  // quotes here (one, two, two) become ten, and with the enclosing pair they show up as runs of
  // three, four and five.
  WriteNoteFile(PathOf(), Geometry(1, 2, 3, 4, u"\"say \"\"hi\"\""));
  EXPECT_EQ(Escaped(ReadBytes(PathOf())),
            Escaped("12,0,0,0\r\n1,2,3,4\r\n\"\"\"say \"\"\"\"hi\"\"\"\"\"\r\n"));
}

TEST_F(WriteTest, WritesJapaneseInCodePage932) {
  // Two-byte and one-byte characters are mixed here: the half-width kana is the single byte B1 and
  // the backslash stays 5C. Some second bytes, such as 7B and 40, lie in the ASCII range, so the
  // encoded text cannot be treated byte by byte as ASCII.
  WriteNoteFile(PathOf(), Geometry(1, 2, 3, 4, u"日本語～①ｱ\\"));
  EXPECT_EQ(
      Escaped(ReadBytes(PathOf())),
      Escaped("12,0,0,0\r\n1,2,3,4\r\n\"\x93\xFA\x96\x7B\x8C\xEA\x81\x60\x87\x40\xB1\\\"\r\n"));
}

// One character beyond code page 932 makes the whole file UTF-8, numbers included.
TEST_F(WriteTest, WritesUtf8WithByteOrderMarkWhenCodePage932CannotHoldTheText) {
  WriteNoteFile(PathOf(), Geometry(1, 2, 3, 4, u"日本 \U0001F600"));
  // The emoji is two UTF-16 units in the note but must come out as one four-byte sequence, not as
  // two encoded surrogates. The literal is split after the byte order mark because the hex escape
  // would otherwise swallow the digits of "12".
  EXPECT_EQ(Escaped(ReadBytes(PathOf())),
            Escaped("\xEF\xBB\xBF"
                    "12,0,0,0\r\n1,2,3,4\r\n\"\xE6\x97\xA5\xE6\x9C\xAC "
                    "\xF0\x9F\x98\x80\"\r\n"));
}

// The value goes in as a width and is looked for as the first number of the second record. The
// name becomes part of the test's name, so it must be unique and made of letters and digits.
struct NumberCase {
  const char* name;
  float value;
  const char* written;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its output;
// without it the struct would be shown as raw bytes.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

class WritesNumberTest : public StoreDirTest, public ::testing::WithParamInterface<NumberCase> {};

// Plain decimals, the fewest digits that read back to the same float, no exponent.
TEST_P(WritesNumberTest, ShortestPlainDecimal) {
  WriteNoteFile(PathOf(), Geometry(GetParam().value, 0, 0, 0, u""));
  EXPECT_EQ(Escaped(ReadBytes(PathOf())),
            Escaped(std::string("12,0,0,0\r\n") + GetParam().written + ",0,0,0\r\n\"\"\r\n"));
}

// 10.0000105 needs all nine digits: floats near 10 are about 0.00000095 apart, so 10.000010 and
// 10.000011 each read back as a different float. Large values are spelled out as the exact integer
// the float holds, which is why 1e20f does not end in zeros. Negative zero loses its sign, and
// still compares equal to zero.
INSTANTIATE_TEST_SUITE_P(
    Values, WritesNumberTest,
    ::testing::Values(NumberCase{"Whole", 6780, "6780"}, NumberCase{"Zero", 0, "0"},
                      NumberCase{"NegativeZero", -0.0f, "0"},
                      NumberCase{"Quarter", 11.25f, "11.25"}, NumberCase{"Negative", -150, "-150"},
                      NumberCase{"OneTenth", 0.1f, "0.1"},
                      NumberCase{"NineDigits", 10.0000105f, "10.0000105"},
                      NumberCase{"Large", 1e20f, "100000002004087734272"},
                      NumberCase{"Largest", std::numeric_limits<float>::max(),
                                 "340282346638528859811704183484516925440"},
                      NumberCase{"Tiny", 1e-5f, "0.00001"}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// The flag utf8 tells which encoding the writer has to choose for this state: true when the file
// must start with the UTF-8 byte order mark, false when code page 932 can hold the text.
struct RoundTripCase {
  const char* name;
  NoteState state;
  bool utf8;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class RoundTripTest : public StoreDirTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, ReadsBackWhatWasWritten) {
  WriteNoteFile(PathOf(), GetParam().state);
  // A mistake made alike by writer and reader would cancel out here; the tests of exact bytes
  // above are what pins the format itself.
  EXPECT_EQ(ReadNoteFile(PathOf()), GetParam().state);
  EXPECT_EQ(ReadBytes(PathOf()).starts_with("\xEF\xBB\xBF"), GetParam().utf8);
}

// The values are passed to NoteState by position, so this list has to follow the order of its
// members. Swapping two members of the same type there would still compile and silently move
// values to the wrong field.
NoteState Full(float font_size, std::int16_t blank_on_start, std::int16_t stay_on_top,
               std::int16_t corner_focus, float width, float height, float top, float left,
               const std::u16string& text) {
  return NoteState{font_size, blank_on_start, stay_on_top, corner_focus, width, height,
                   top,       left,           text};
}

constexpr float kMax = std::numeric_limits<float>::max();

// The flags are 16-bit numbers, not booleans, so 2, -1, -32768 and 32767 must survive unchanged.
// U+301C needs UTF-8 because code page 932 decodes the bytes 81 60 to U+FF5E, a different
// character that merely looks alike. In ByteOrderMarksInText the file starts with its own mark
// followed later by the two in the text, and the reader may drop only the first. Lone LF and CR
// must not be turned into CR LF.
INSTANTIATE_TEST_SUITE_P(
    States, RoundTripTest,
    ::testing::Values(
        RoundTripCase{"Default", NoteState{}, false},
        RoundTripCase{"CommasAndLines",
                      Geometry(6780, 4125, 1755, 2295, u"a,b,,c\r\nd, e\r\n\r\nlast,"), false},
        RoundTripCase{"Quotes", Geometry(1, 2, 3, 4, u"\"\" \"x\",\"\r\n\""), false},
        RoundTripCase{"OnlyALineBreak", Geometry(1, 2, 3, 4, u"\r\n"), false},
        RoundTripCase{"LoneLfAndCr", Geometry(1, 2, 3, 4, u"a\nb\rc\n\r"), false},
        RoundTripCase{"BlanksAndTabs", Geometry(1, 2, 3, 4, u"  \t lead and trail \t "), false},
        RoundTripCase{"NegativeGeometry", Full(11.25f, 1, 1, 1, 3000, 2000, -30.5f, -150, u""),
                      false},
        RoundTripCase{"FlagExtremes", Full(12, 2, -1, -32768, 1, 1, 1, 1, u"x"), false},
        RoundTripCase{"LargeValues", Full(kMax, 32767, 0, 0, 1e20f, -kMax, 3e38f, 1e-30f, u""),
                      false},
        RoundTripCase{"NineSignificantDigits",
                      Full(10.0000105f, 0, 0, 0, 0.3f, 123456.789f, 16777215.f, 10.0000305f, u""),
                      false},
        RoundTripCase{"Subnormal",
                      Full(std::numeric_limits<float>::denorm_min(), 0, 0, 0, 1e-40f, 0, 0, 0, u""),
                      false},
        RoundTripCase{"Japanese", Geometry(1, 2, 3, 4, u"日本語のメモ～－①ｱ\\\u001A\u007F\uF8F0"),
                      false},
        RoundTripCase{"Emoji", Geometry(1, 2, 3, 4, u"\"予定\"\r\n\U0001F600, 2"), true},
        RoundTripCase{"WaveDashU301C", Geometry(1, 2, 3, 4, u"\u301C"), true},
        RoundTripCase{"ByteOrderMarksInText", Geometry(1, 2, 3, 4, u"\uFEFF\uFEFFx"), true},
        RoundTripCase{"ChineseAndKorean", Geometry(1, 2, 3, 4, u"简体 한국어"), true}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) {
      return std::string(info.param.name);
    });

// A complete, valid note whose text differs from what the tests save, so comparing all its bytes
// shows whether a failed save replaced, shortened or partly overwrote it.
const std::string kOldFile = "12,0,0,0\r\n1,2,3,4\r\n\"old\"\r\n";


struct InPlaceFailureCase {
  const char* name;
  const char* target;  // relative to the test's directory, which holds "file" and "folder/"
  const char* reason;
};

void PrintTo(const InPlaceFailureCase& c, std::ostream* out) { *out << c.name; }

class WriteFailsTest : public StoreDirTest,
                       public ::testing::WithParamInterface<InPlaceFailureCase> {};

// Each target fails for a different reason on the same small tree, and the tree has to look the
// same afterwards.
TEST_P(WriteFailsTest, LeavesNoTemporaryFile) {
  WriteBytes(PathOf("file"), kOldFile);
  ASSERT_TRUE(MakeFolder(PathOf("folder")));
  const std::filesystem::path target = PathOf(GetParam().target);
  const std::string message =
      ErrorOf([&] { WriteNoteFile(target, Geometry(1, 2, 3, 4, u"new")); });
  // The message must contain the full path that was asked for as well as the cause, since the user
  // has nothing else to find the file by.
  EXPECT_NE(message.find(Utf8(target)), std::string::npos) << message;
  EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  EXPECT_EQ(Entries(), Names({"file", "folder"}));
  // The folder is listed too: when it is itself the target, a stray temporary file could lie
  // inside it instead of beside it.
  EXPECT_EQ(Entries(PathOf("folder")), Names());
  EXPECT_EQ(ReadBytes(PathOf("file")), kOldFile);
}

// The reasons are searched for as parts of the message, so "No such file" also matches the longer
// system text "No such file or directory".
INSTANTIATE_TEST_SUITE_P(
    Targets, WriteFailsTest,
    ::testing::Values(InPlaceFailureCase{"ParentIsAFile", "file/vokil.dat", "Not a directory"},
                      InPlaceFailureCase{"TargetIsADirectory", "folder", "Is a directory"},
                      InPlaceFailureCase{"NoSuchDirectory", "none/vokil.dat", "No such file"}),
    [](const ::testing::TestParamInfo<InPlaceFailureCase>& info) {
      return std::string(info.param.name);
    });

// Neither NaN nor infinity has a plain decimal form. The bad value is passed as the third number,
// and the message has to name that field and its record.
TEST_F(WriteTest, RefusesNumbersTheReaderWouldRefuse) {
  WriteBytes(PathOf(), kOldFile);
  for (const float bad :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    const std::string message =
        ErrorOf([&] { WriteNoteFile(PathOf(), Geometry(1, 2, bad, 4, u"new")); });
    EXPECT_NE(message.find("Top (record 2)"), std::string::npos) << message;
  }
  // Checked once after both attempts, which is enough because no write in the loop is expected to
  // succeed: the old bytes must have outlived both.
  EXPECT_EQ(ReadBytes(PathOf()), kOldFile);
  EXPECT_EQ(Entries(), Names({"vokil.dat"}));
}

// A folder's name is characters on Windows and bytes on POSIX: neither UTF-8 nor anything else
// is assumed of them.
struct FolderNameCase {
  const char* name;
  const char* folder;  // bytes on POSIX, UTF-8 on Windows
};

void PrintTo(const FolderNameCase& c, std::ostream* out) { *out << c.name; }

class FolderNameTest : public StoreDirTest, public ::testing::WithParamInterface<FolderNameCase> {};

TEST_P(FolderNameTest, SavesReadsAndNamesTheFolderInMessages) {
  const std::filesystem::path folder = PathOf(GetParam().folder);
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::filesystem::path path = folder / "vokil.dat";
  // The first save creates the file and the second replaces it, so both ways are tried with this
  // folder name.
  WriteNoteFile(path, Geometry(1, 2, 3, 4, u"日本語"));
  WriteNoteFile(path, Geometry(1, 2, 3, 4, u"メモ"));
  EXPECT_EQ(ReadNoteFile(path).Text, u"メモ");
  using std::filesystem::perms;
  // The write bits of owner, group and others all go, so the next save is refused as read-only and
  // yields a message in which the folder's name can be checked.
  std::filesystem::permissions(path, perms::owner_write | perms::group_write | perms::others_write,
                               std::filesystem::perm_options::remove);
  const std::string message = ErrorOf([&] { WriteNoteFile(path, NoteState{}); });
  // The name may hold bytes that are not UTF-8, so the expected text goes through DisplayPath
  // first; the tests with plain names compare the path directly.
  EXPECT_NE(message.find(Utf8(DisplayPath(path))), std::string::npos) << message;
  EXPECT_NE(message.find("read-only"), std::string::npos) << message;
}

// Neither POSIX byte string is valid UTF-8: FF and FE never occur in it, and C6 would need a
// continuation byte after it, which FC is not.
INSTANTIATE_TEST_SUITE_P(Names, FolderNameTest,
                         ::testing::Values(
#ifndef _WIN32
                             FolderNameCase{"NotUtf8", "bad\xFF\xFE"},
                             FolderNameCase{"EucJp", "\xC6\xFC\xCB\xDC"},
#else
                             FolderNameCase{"Emoji", "メモ \xF0\x9F\x93\x9D"},
#endif
                             FolderNameCase{"Utf8", "日本"}),
                         [](const ::testing::TestParamInfo<FolderNameCase>& info) {
                           return std::string(info.param.name);
                         });

#ifndef _WIN32

// Exit codes of the child processes below. A GoogleTest failure recorded in a child would be lost
// with it, so the child returns one of these and the parent does the checking; each nonzero value
// tells a different way of going wrong.
constexpr int kFailedAsExpected = 0;
constexpr int kSucceeded = 1;
constexpr int kWrongMessage = 2;
constexpr int kSetupFailed = 3;

// Tries a write in a child prepared by `setup`; 0 means it failed with a message naming the file
// and `reason`.
int ChildWriteFails(const std::filesystem::path& path, const std::function<bool()>& setup,
                    const char* reason) {
  // The setup changes the user or a resource limit of the whole process, and such changes cannot
  // in general be undone, so they are confined to a child that ends afterwards.
  return ExitCodeInChild([&] {
    if (!setup()) return kSetupFailed;
    // The text is 200000 one-byte characters, well over the 65536 bytes LimitFileSize allows, so a
    // save under that limit fails part of the way through and not at the start.
    const std::string message = ErrorOf(
        [&] { WriteNoteFile(path, Geometry(1, 2, 3, 4, std::u16string(200000, u'x'))); });
    if (message.empty()) return kSucceeded;
    const bool named = message.find(Utf8(path)) != std::string::npos &&
                       message.find(reason) != std::string::npos;
    // An exit code cannot carry the text of the message, so it is printed here before the code is
    // returned.
    if (!named) std::fprintf(stderr, "message: %s\n", message.c_str());
    return named ? kFailedAsExpected : kWrongMessage;
  });
}

// Root ignores permissions, so as root the child becomes nobody first.
bool BecomeNobodyIfRoot() {
  if (::geteuid() != 0) return true;
  // The order matters: once the user id is given up, the process no longer has the right to change
  // its groups. The last check makes sure the change took effect, since a child still running as
  // root would make the permission tests meaningless.
  return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 &&
         ::geteuid() == 65534;
}

// A write that passes the size limit gets EFBIG instead of the signal, like a full disk.
bool LimitFileSize() {
  // The limit is large enough for the short files of these tests and small enough to stop the long
  // note. It covers every file the process writes and an ordinary user cannot raise the hard limit
  // again, so this belongs in a child.
  const rlimit limit{65536, 65536};
  return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

TEST_F(WriteTest, ReadOnlyDirectoryKeepsTheOldFile) {
  WriteBytes(PathOf(), kOldFile);
  // Without write permission on the directory no file can be created or renamed in it. The result
  // is stored and checked only after the mode is back to 0700, because a failed check that
  // returned early would leave a directory that cannot be emptied.
  ASSERT_EQ(::chmod(Dir().c_str(), 0555), 0);
  const int result = ChildWriteFails(PathOf(), BecomeNobodyIfRoot, "Permission denied");
  ::chmod(Dir().c_str(), 0700);
  EXPECT_EQ(result, kFailedAsExpected);
  EXPECT_EQ(ReadBytes(PathOf()), kOldFile);
  EXPECT_EQ(Entries(), Names({"vokil.dat"}));
}

// What a step does in a folder that takes no new file, and which step it is.
struct UnwritableFolderCase {
  const char* name;
  bool file_exists;  // a data file is there already
  bool copy;         // keeps a copy of it, else saves the note
};

void PrintTo(const UnwritableFolderCase& c, std::ostream* out) { *out << c.name; }

class UnwritableFolderTest : public StoreDirTest,
                             public ::testing::WithParamInterface<UnwritableFolderCase> {};

// Continues the exit codes above and must differ from all of them, because the same child may also
// return kSucceeded or kSetupFailed.
constexpr int kWrongFailure = 4;

// The folder is the one at fault, not the file (which this user may write): the failure names
// the folder, and nothing in it changes.
TEST_P(UnwritableFolderTest, IsReportedAsTheFoldersFaultNamingTheFolder) {
  if (GetParam().file_exists) {
    WriteBytes(PathOf(), kOldFile);
    // Everyone may write the file, whatever user the child becomes, which leaves the folder as the
    // only possible cause of the failure.
    ASSERT_EQ(::chmod(PathOf().c_str(), 0666), 0);
  }
  const Names before = Entries();
  ASSERT_EQ(::chmod(Dir().c_str(), 0555), 0);
  const int result = ExitCodeInChild([&] {
    if (!BecomeNobodyIfRoot()) return kSetupFailed;
    try {
      if (GetParam().copy) {
        KeepCopyOfNoteFile(PathOf(), "undecodable");
      } else {
        WriteNoteFile(PathOf(), Geometry(1, 2, 3, 4, u"new"));
      }
    } catch (const NoteFileError& error) {
      // The structured fields are checked along with the text: the path must be the folder and not
      // the data file, and the step must tell a failed copy from a failed save although both meet
      // the same EACCES.
      const NoteFileFailure& failure = error.failure();
      const std::string message = error.what();
      const bool right =
          failure.problem == NoteFileProblem::kFolderNotWritable && failure.path == Dir() &&
          failure.systemError == EACCES &&
          failure.step == (GetParam().copy ? NoteFileStep::kCopy : NoteFileStep::kWrite) &&
          message.find("the folder " + Utf8(Dir()) + " is not writable") != std::string::npos &&
          message.find("(Permission denied)") != std::string::npos;
      if (!right) {
        std::fprintf(stderr, "problem %d, path %s: %s\n", int(failure.problem),
                     Utf8(failure.path).c_str(), message.c_str());
      }
      return right ? kFailedAsExpected : kWrongFailure;
    }
    // Reached only when the call returned without throwing, that is, when the write or copy went
    // through in spite of the folder's mode.
    return kSucceeded;
  });
  ::chmod(Dir().c_str(), 0700);
  EXPECT_EQ(result, kFailedAsExpected);
  // For SaveOfANewFile the list is empty before and after, so this also shows that no empty data
  // file was left behind.
  EXPECT_EQ(Entries(), before);
  if (GetParam().file_exists) {
    EXPECT_EQ(ReadBytes(PathOf()), kOldFile);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UnwritableFolderTest,
    ::testing::Values(UnwritableFolderCase{"SaveOverAFile", true, false},
                      UnwritableFolderCase{"SaveOfANewFile", false, false},
                      UnwritableFolderCase{"CopyOfTheFile", true, true}),
    [](const ::testing::TestParamInfo<UnwritableFolderCase>& info) {
      return std::string(info.param.name);
    });

// The write breaks off after 65536 of some 200000 bytes. The old file can be whole afterwards only
// if the new bytes never went into it directly.
TEST_F(WriteTest, FullDiskKeepsTheOldFile) {
  WriteBytes(PathOf(), kOldFile);
  EXPECT_EQ(ChildWriteFails(PathOf(), LimitFileSize, "File too large"), kFailedAsExpected);
  EXPECT_EQ(ReadBytes(PathOf()), kOldFile);
  EXPECT_EQ(Entries(), Names({"vokil.dat"}));
}


class KeepsModeTest : public StoreDirTest, public ::testing::WithParamInterface<mode_t> {};

// Since a save puts a new file in place of the old one, the old permissions last only if they are
// carried over. Each mode in the list keeps the owner's write bit.
TEST_P(KeepsModeTest, RewrittenFileKeepsPermissions) {
  WriteBytes(PathOf(), kOldFile);
  ASSERT_EQ(::chmod(PathOf().c_str(), GetParam()), 0);
  WriteNoteFile(PathOf(), Geometry(1, 2, 3, 4, u"new"));
  EXPECT_EQ(ModeOf(PathOf()), GetParam());
  EXPECT_EQ(ReadNoteFile(PathOf()).Text, u"new");
}

// A file without write permission is refused instead (WriteRefusesReadOnlyTest).
INSTANTIATE_TEST_SUITE_P(Modes, KeepsModeTest, ::testing::Values(0600, 0640, 0604, 0755, 0664));

// Sets the process's umask for one scope.
class ScopedUmask {
 public:
  // umask sets the new mask and returns the old one in the same call, so the value to restore is
  // caught here. The mask belongs to the whole process, so files made by other threads meanwhile
  // would be affected too.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST_F(WriteTest, NewFileGetsTheUmasksPermissions) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    // Each round has to create the file anew; otherwise the second would rewrite the first one's
    // file and keep its 0644. The expected modes are 0644 for mask 022 and 0600 for mask 077.
    std::filesystem::remove(PathOf());
    {
      ScopedUmask scoped(mask);
      WriteNoteFile(PathOf(), NoteState{});
    }
    EXPECT_EQ(ModeOf(PathOf()), 0666 & ~mask);
  }
}

std::string LinkTarget(const std::filesystem::path& link) {
  char buffer[4096];
  const ssize_t size = ::readlink(link.c_str(), buffer, sizeof buffer);
  // readlink does not end its result with a zero byte, so the string is built from the returned
  // length. On failure the text returned matches none of the targets the tests expect, so a link
  // replaced by a plain file shows up as a mismatch.
  return size < 0 ? std::string("<not a link>") : std::string(buffer, size);
}

TEST_F(WriteTest, ReplacesTheTargetOfASymbolicLink) {
  ASSERT_TRUE(MakeFolder(PathOf("real")));
  WriteBytes(PathOf("real/target.dat"), kOldFile);
  ASSERT_EQ(::chmod(PathOf("real/target.dat").c_str(), 0640), 0);
  // A relative target counts from the folder that holds the link, so this leads to real/target.dat
  // inside the test's directory.
  ASSERT_EQ(::symlink("real/target.dat", PathOf().c_str()), 0);

  WriteNoteFile(PathOf(), Geometry(1, 2, 3, 4, u"new"));

  // Renaming a new file onto the link's own name would have turned the link into a plain file and
  // left the target old. Both folders are listed below, since a temporary file could have stayed
  // in either.
  EXPECT_EQ(LinkTarget(PathOf()), "real/target.dat");
  EXPECT_EQ(ReadBytes(PathOf("real/target.dat")), "12,0,0,0\r\n1,2,3,4\r\n\"new\"\r\n");
  EXPECT_EQ(ModeOf(PathOf("real/target.dat")), 0640);
  EXPECT_EQ(Entries(), Names({"real", "vokil.dat"}));
  EXPECT_EQ(Entries(PathOf("real")), Names({"target.dat"}));
}

TEST_F(WriteTest, FollowsAChainOfLinksAndCreatesADanglingTarget) {
  ASSERT_TRUE(MakeFolder(PathOf("sub")));
  // The first link is absolute and the second relative, so "end.dat" has to be looked up in "sub",
  // where the second link lies. Resolved against the starting folder, the new file would land next
  // to vokil.dat.
  ASSERT_EQ(::symlink(PathOf("sub/middle").c_str(), PathOf().c_str()), 0);
  ASSERT_EQ(::symlink("end.dat", PathOf("sub/middle").c_str()), 0);

  WriteNoteFile(PathOf(), Geometry(1, 2, 3, 4, u"new"));

  EXPECT_EQ(LinkTarget(PathOf()), PathOf("sub/middle").native());
  EXPECT_EQ(LinkTarget(PathOf("sub/middle")), "end.dat");
  EXPECT_EQ(ReadNoteFile(PathOf()).Text, u"new");
  EXPECT_EQ(Entries(PathOf("sub")), Names({"end.dat", "middle"}));
}

TEST_F(WriteTest, LinkLoopFailsWithoutTouchingAnything) {
  // The link points to itself, so following it never reaches a file and the save has to give up
  // with an error.
  ASSERT_EQ(::symlink("vokil.dat", PathOf().c_str()), 0);
  const std::string message = ErrorOf([&] { WriteNoteFile(PathOf(), NoteState{}); });
  EXPECT_NE(message.find(Utf8(PathOf())), std::string::npos) << message;
  EXPECT_EQ(Entries(), Names({"vokil.dat"}));
}


// The type bits of what `path` names itself (a link is not followed), or 0 when nothing is there.
mode_t TypeOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  // The permission bits are masked off, so the result can be compared directly with constants such
  // as S_IFIFO.
  return status.st_mode & S_IFMT;
}


struct SpecialTargetCase {
  const char* name;
  const char* kind;  // in the message
  mode_t type;
  bool through_link;  // vokil.dat is a link to "special"; else it is the special file itself
};

void PrintTo(const SpecialTargetCase& c, std::ostream* out) { *out << c.name; }

class WriteRefusesSpecialTest : public StoreDirTest,
                                public ::testing::WithParamInterface<SpecialTargetCase> {
 protected:
  // Makes a file of the case's type at `path`; false when this system does not allow it.
  bool Make(const std::filesystem::path& path) const {
    const char* name = path.c_str();
    switch (GetParam().type) {
      case S_IFIFO:
        return ::mkfifo(name, 0666) == 0;
      case S_IFSOCK:
        return MakeSocket(path);
      case S_IFDIR:
        return ::mkdir(name, 0777) == 0;
      case S_IFCHR:  // a node of its own for /dev/null's device, so that /dev/null is never at risk
        return ::mknod(name, S_IFCHR | 0666, makedev(1, 3)) == 0;
    }
    // Reached for a type without a branch above; the test is then skipped just as when the system
    // refuses to make the file.
    return false;
  }
};

// A link to a device, a pipe, a socket or a folder keeps leading to it: the save fails and
// changes nothing.
TEST_P(WriteRefusesSpecialTest, FailsAndChangesNothing) {
  const std::filesystem::path special = GetParam().through_link ? PathOf("special") : PathOf();
  // Making a device node usually needs root, and some file systems refuse certain types, so a
  // failure here says nothing about the save.
  if (!Make(special)) GTEST_SKIP() << "cannot make " << GetParam().kind << " here";
  if (GetParam().through_link) {
    ASSERT_EQ(::symlink("special", PathOf().c_str()), 0);
  }
  const Names before = Entries();
  const std::string message =
      ErrorOf([&] { WriteNoteFile(PathOf(), Geometry(1, 2, 3, 4, u"new")); });
  // The message has to name the path that was asked for, even when the special file behind it goes
  // by another name.
  EXPECT_NE(message.find(Utf8(PathOf())), std::string::npos) << message;
  EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
  EXPECT_NE(message.find(GetParam().kind), std::string::npos) << message;
  // The type is read without following links, so a special file replaced by a regular one would be
  // noticed here.
  EXPECT_EQ(TypeOf(special), GetParam().type);
  if (GetParam().through_link) {
    EXPECT_EQ(LinkTarget(PathOf()), "special");
  }
  EXPECT_EQ(Entries(), before);
}

// A folder appears only behind a link, because WriteFailsTest covers a folder given directly, with
// its own message.
INSTANTIATE_TEST_SUITE_P(
    Targets, WriteRefusesSpecialTest,
    ::testing::Values(SpecialTargetCase{"LinkToDevice", "character device", S_IFCHR, true},
                      SpecialTargetCase{"LinkToFifo", "named pipe", S_IFIFO, true},
                      SpecialTargetCase{"LinkToSocket", "socket", S_IFSOCK, true},
                      SpecialTargetCase{"LinkToFolder", "folder", S_IFDIR, true},
                      SpecialTargetCase{"Fifo", "named pipe", S_IFIFO, false},
                      SpecialTargetCase{"Socket", "socket", S_IFSOCK, false}),
    [](const ::testing::TestParamInfo<SpecialTargetCase>& info) {
      return std::string(info.param.name);
    });

class WriteRefusesReadOnlyTest : public StoreDirTest,
                                 public ::testing::WithParamInterface<mode_t> {};

// A file the user made read-only stays as it is, even for root, whom no permission bit stops.
TEST_P(WriteRefusesReadOnlyTest, FailsAndKeepsBytesAndMode) {
  WriteBytes(PathOf(), kOldFile);
  ASSERT_EQ(::chmod(PathOf().c_str(), GetParam()), 0);
  const std::string message =
      ErrorOf([&] { WriteNoteFile(PathOf(), Geometry(1, 2, 3, 4, u"new")); });
  EXPECT_NE(message.find(Utf8(PathOf())), std::string::npos) << message;
  EXPECT_NE(message.find("the file is read-only (Permission denied)"), std::string::npos)
      << message;
  EXPECT_EQ(ReadBytes(PathOf()), kOldFile);
  EXPECT_EQ(ModeOf(PathOf()), GetParam());
  EXPECT_EQ(Entries(), Names({"vokil.dat"}));
}

// No mode here has a write bit for anyone, which sets them apart from the modes of KeepsModeTest.
INSTANTIATE_TEST_SUITE_P(Modes, WriteRefusesReadOnlyTest, ::testing::Values(0444, 0400, 0555, 0));

// Root's files, which another user may read but not write: the other user's save is refused
// although the folder would let it put a file of its own in their place.
TEST_F(WriteTest, AFileThisUserMayNotWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  WriteBytes(PathOf(), kOldFile);
  ASSERT_EQ(::chmod(PathOf().c_str(), 0644), 0);
  // With the folder open to all, the child could create and rename files in it, so only a check of
  // the file itself can stop the save. The owner's write bit is set in 0644, so looking at the
  // mode alone would not be enough: the right of the current user counts.
  ASSERT_EQ(::chmod(Dir().c_str(), 0777), 0);
  EXPECT_EQ(ChildWriteFails(PathOf(), BecomeNobodyIfRoot, "read-only"), kFailedAsExpected);
  EXPECT_EQ(ReadBytes(PathOf()), kOldFile);
  EXPECT_EQ(Entries(), Names({"vokil.dat"}));
}

// A save ended by a signal half-way (here by SIGXFSZ, at the size limit, as surely as SIGKILL at
// that moment) leaves no temporary file: the new file has no name until it is whole.
TEST_F(WriteTest, ASaveKilledHalfWayLeavesNothingBehind) {
  WriteBytes(PathOf(), kOldFile);
  const int code = ExitCodeInChild([&] {
    // Dying of SIGXFSZ normally writes a core dump, which could end up as an extra file, so dumps
    // are turned off. Unlike LimitFileSize, the signal keeps its default action here and ends the
    // process in the middle of the write.
    const rlimit no_core{0, 0};
    const rlimit limit{65536, 65536};
    if (::setrlimit(RLIMIT_CORE, &no_core) != 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return kSetupFailed;
    }
    WriteNoteFile(PathOf(), Geometry(1, 2, 3, 4, std::u16string(200000, u'x')));
    return kSucceeded;
  });
  // ExitCodeInChild reports death by a signal as 128 plus its number, as shells do, so this also
  // proves that the child was killed and did not merely fail with an error.
  EXPECT_EQ(code, 128 + SIGXFSZ);
  EXPECT_EQ(ReadBytes(PathOf()), kOldFile);
  EXPECT_EQ(Entries(), Names({"vokil.dat"}));
}

// Makes `depth` bytes of nested folders under `base` (each step relative to the last, since the
// whole path may be longer than the system takes at once) and returns the deepest one's path.
std::filesystem::path MakeDeepFolder(const std::filesystem::path& base, int depth) {
  std::string path = base.native();
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
  while (fd >= 0 && int(path.size()) < depth) {
    // One byte is set aside for the slash. From a base of 20 bytes to a depth of 4070, twenty
    // names of 200 bytes lead to 4040; then room is 29, and a name of that length brings the path
    // to exactly 4070.
    const int room = depth - int(path.size()) - 1;
    const std::string name(std::min(room, 200), 'd');
    // With just one byte missing, room is 0 and no name fits, so the loop stops short. The path
    // returned may therefore be shorter than asked for, and the caller has to check its length.
    if (room < 1 || ::mkdirat(fd, name.c_str(), 0700) != 0) break;
    // The next folder is opened relative to the current one before that is closed, so one
    // descriptor is held between rounds. If opening fails, the negative value ends the loop.
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    path += "/" + name;
  }
  if (fd >= 0) ::close(fd);
  return path;
}

// 4070 bytes of folder leave room for "vokil.dat" but not for a temporary file's full path.
TEST_F(WriteTest, SavesInAFolderNearlyAsDeepAsAPathMayBe) {
  const std::filesystem::path folder = MakeDeepFolder(Dir(), 4070);
  ASSERT_EQ(folder.native().size(), 4070u);
  const std::filesystem::path path = folder / "vokil.dat";
  // The first save creates the file and the second replaces it, and both need a temporary file in
  // this folder. With "/vokil.dat" the path has 4080 bytes, still under the usual Linux limit of
  // 4096.
  for (const std::u16string text : {u"first", u"second"}) {
    WriteNoteFile(path, Geometry(1, 2, 3, 4, text));
    EXPECT_EQ(ReadNoteFile(path).Text, text);
  }
  std::error_code error;
  int entries = 0;
  // With an error code the iterator does not throw when the folder cannot be opened but starts at
  // its end; the count then stays 0 and the check after the loop fails.
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
    EXPECT_EQ(entry.path().filename(), "vokil.dat");
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

#endif  // _WIN32

}  // namespace
}  // namespace vokil
