// Reading the data file: how fields are cut, how numbers and the text are read, and the messages
// of a file that cannot be read.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/store/note_file.h"
#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

using testing::ErrorOf;
using testing::StoreDirTest;
using testing::Utf8;
#ifndef _WIN32
using testing::ExitCodeInChild;
#endif

// Takes the values in the order of the file's fields, four of record 1, four of record 2, then the
// text, so a case's arguments can be read off against its bytes. The flags are 16-bit, wide enough
// for the cases at -32768 and 32767.
NoteState State(float font_size, std::int16_t blank_on_start, std::int16_t stay_on_top,
                std::int16_t corner_focus, float width, float height, float top, float left,
                const std::u16string& text) {
  return NoteState{font_size, blank_on_start, stay_on_top, corner_focus, width, height,
                   top,       left,           text};
}

struct ReadCase {
  // Becomes the last part of the test's name, for which gtest takes only letters, digits and
  // underscores, and no name twice in one suite.
  const char* name;
  std::string bytes;
  NoteState expected;
};

// gtest finds this by its argument's type and uses it wherever it shows the parameter, so a
// listing gives the case's name and not its raw contents.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring a second ::testing::Test
// base beside the one StoreDirTest already has.
class ReadsTest : public StoreDirTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadsTest, GivesTheFieldsInFileOrder) {
  WriteBytes(PathOf(), GetParam().bytes);
  // Compares the whole state at once. On a mismatch both states are shown through the PrintTo for
  // NoteState, and the bytes are escaped so that line ends and blanks can be seen.
  EXPECT_EQ(ReadNoteFile(PathOf()), GetParam().expected) << testing::Escaped(GetParam().bytes);
}

// The line end inside the quotes is part of the text and is expected back as \r\n, not turned into
// \n.
const std::u16string kHello = u"hello, world\r\nline 2";

// Numbers in these cases: -5E-1 is a half between -1 and 0 and goes to the even 0. 1e-45 gives the
// smallest denormal float, while 1e-50 lies below it and reads as 0, not as a failure. "12 pt"
// gives 12 because a blank ends the number. A comma at the very end of the file starts an empty
// text. The byte order mark stands in a literal of its own because a hex escape takes in the hex
// digits that follow, so "\xBF12" would be one escape.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadsTest,
    ::testing::Values(
        ReadCase{"Example", "12,0,0,0\r\n6810,4500,1455,2280\r\n\"hello, world\r\nline 2\"\r\n",
                 State(12, 0, 0, 0, 6810, 4500, 1455, 2280, kHello)},
        ReadCase{"EmptyNote", "12,0,0,0\r\n6810,4500,1455,2280\r\n\"\"\r\n",
                 State(12, 0, 0, 0, 6810, 4500, 1455, 2280, u"")},
        // Fields are counted across the file, so an extra field in record 1 pushes record 2 on
        // and the last number of record 2 starts the (unquoted) text, which runs to the end.
        ReadCase{"ExtraFieldShiftsIntoRecord2", "12,0,0,0,99\r\n6810,4500,1455,2280\r\n\"x\"\r\n",
                 State(12, 0, 0, 0, 99, 6810, 4500, 1455, u"2280\r\n\"x\"")},
        ReadCase{"RecordSplitAcrossLines", "12,0,0,0,6810\r\n4500,1455,2280\r\n\"x\"\r\n",
                 State(12, 0, 0, 0, 6810, 4500, 1455, 2280, u"x")},
        ReadCase{"FlagsKeptAsWritten", "9.75,2,-1,1\r\n1,2,3,4\r\n\"\"\r\n",
                 State(9.75f, 2, -1, 1, 1, 2, 3, 4, u"")},
        ReadCase{"FlagLimits", "12,-32768,32767,0\r\n1,2,3,4\r\n\"\"\r\n",
                 State(12, -32768, 32767, 0, 1, 2, 3, 4, u"")},
        ReadCase{"BlanksBeforeFieldsSkipped",
                 "  12, 0,\t0 ,0\r\n 6810 ,4500,\t 1455,2280\r\n \t\"x\"\r\n",
                 State(12, 0, 0, 0, 6810, 4500, 1455, 2280, u"x")},
        ReadCase{"WordsAfterANumberSkipped", "12 pt,0 no,0,0\r\n-150 twips,2,3,4 end\r\n\"\"\r\n",
                 State(12, 0, 0, 0, -150, 2, 3, 4, u"")},
        ReadCase{"LfLineEnds", "12,0,0,0\n6810,4500,1455,2280\n\"a\nb\"\n",
                 State(12, 0, 0, 0, 6810, 4500, 1455, 2280, u"a\nb")},
        ReadCase{"CrLineEnds", "12,0,0,0\r6810,4500,1455,2280\r\"a\rb\"\r",
                 State(12, 0, 0, 0, 6810, 4500, 1455, 2280, u"a\rb")},
        ReadCase{"ExponentForms", "1.2E+1,0,0,0\r\n1E+20,1.5e-3,-1.5E2,2e0\r\n\"\"\r\n",
                 State(12, 0, 0, 0, 1e20f, 1.5e-3f, -150, 2, u"")},
        ReadCase{"SignsAndBarePoints", "+12,+1,-0,0\r\n.5,5.,-0,+0.25\r\n\"\"\r\n",
                 State(12, 1, 0, 0, 0.5f, 5, 0, 0.25f, u"")},
        // Halves go to the even integer, as BASIC rounds when it stores an Integer.
        ReadCase{"FlagsRoundedToNearest", "12,1.6,2.5,3.5\r\n1,2,3,4\r\n\"\"\r\n",
                 State(12, 2, 2, 4, 1, 2, 3, 4, u"")},
        ReadCase{"FlagsInExponentForm", "12,1E0,2e+1,-5E-1\r\n1,2,3,4\r\n\"\"\r\n",
                 State(12, 1, 20, 0, 1, 2, 3, 4, u"")},
        ReadCase{"EmptyNumbersReadAsZero", ",,,\r\n,,,\r\n\"x\"\r\n",
                 State(0, 0, 0, 0, 0, 0, 0, 0, u"x")},
        ReadCase{
            "LargestAndTinyFloats", "3.4028235e38,0,0,0\r\n-3.4028235E+38,1e-45,1e-50,0\r\n\"\"",
            State(std::numeric_limits<float>::max(), 0, 0, 0, -std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::denorm_min(), 0, 0, u"")},
        ReadCase{"NineSignificantDigits", "10.0000105,0,0,0\r\n0.1,16777216,123456.789,0\r\n\"\"",
                 State(10.0000105f, 0, 0, 0, 0.1f, 16777216.f, 123456.789f, 0, u"")},
        // The text's other forms, and what a read reports of them, are in text_record_test.cpp.
        ReadCase{"WordsAfterClosingQuoteSkipped",
                 "12,0,0,0\r\n1,2,3,4\r\n\"abc\" junk, more\r\nnext line\r\n",
                 State(12, 0, 0, 0, 1, 2, 3, 4, u"abc")},
        ReadCase{"DoubledQuotesReadAsOne",
                 "12,0,0,0\r\n1,2,3,4\r\n\"say \"\"hi\"\"\r\n\"\"\"\"\"\r\n",
                 State(12, 0, 0, 0, 1, 2, 3, 4, u"say \"hi\"\r\n\"\"")},
        ReadCase{"EmptyTextAfterCommaAtEnd", "12,0,0,0\r\n1,2,3,4,",
                 State(12, 0, 0, 0, 1, 2, 3, 4, u"")},
        ReadCase{"Utf8AfterByteOrderMark",
                 "\xEF\xBB\xBF"
                 "12,0,0,0\r\n1,2,3,4\r\n\"\xF0\x9F\x98\x80 \xE6\x97\xA5\"\r\n",
                 State(12, 0, 0, 0, 1, 2, 3, 4, u"\U0001F600 日")},
        ReadCase{"Utf8TextStartingWithByteOrderMark",
                 "\xEF\xBB\xBF"
                 "12,0,0,0\r\n1,2,3,4\r\n\xEF\xBB\xBFx",
                 State(12, 0, 0, 0, 1, 2, 3, 4, u"\uFEFFx")}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  // A std::string, so that it can hold a NUL. Such a case must give the length itself, since
  // construction from a plain literal stops at the first NUL.
  std::string bytes;
  // Each part must occur somewhere in the message; their order is not checked.
  std::vector<std::string> message_parts;  // besides the file's path
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ReadFailsTest : public StoreDirTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReadFailsTest, NamesFileFieldAndWhatWasFound) {
  WriteBytes(PathOf(), GetParam().bytes);
  try {
    // Returning at all is the failure here: a case passes only by way of the catch below. The
    // state is kept so that the report shows what the bytes were taken for.
    const NoteState state = ReadNoteFile(PathOf());
    ADD_FAILURE() << "read " << ::testing::PrintToString(state);
  } catch (const NoteFileError& error) {
    const std::string message = error.what();
    // The message is UTF-8, so the path is converted before the search.
    EXPECT_NE(message.find(Utf8(PathOf())), std::string::npos) << message;
    // Nothing in what was found cuts the message or the dialog that shows it.
    EXPECT_EQ(message.find_first_of(std::string("\0\r\n\x1B", 5)), std::string::npos) << message;
    // Stricter than the check above, which looks for only a few control characters in the whole
    // message: no UTF-16 unit of the found text may lie below 0x20, so a tab fails too.
    for (const char16_t c : error.failure().found) EXPECT_GE(c, 0x20) << message;
    for (const std::string& part : GetParam().message_parts) {
      EXPECT_NE(message.find(part), std::string::npos) << "no \"" << part << "\" in: " << message;
    }
  }
}

// An early end names the first field that was not there: "12,0,0" holds three, so CornerFocus. A
// last "4" without a comma after it is a whole Left, and Text is what is missing. 32767.5 goes to
// the even 32768, one past the largest flag. 200 letters are cut to 24 and an ellipsis. "12px"
// fails where "12 px" would read as 12, since no blank ends the number. The NUL case adds its "2"
// separately because "\02" would be a single octal escape.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadFailsTest,
    ::testing::Values(
        FailureCase{"EmptyFile", "", {"ends before the field FontSize (record 1)"}},
        FailureCase{"OnlyBlanks", " \t ", {"ends before the field FontSize (record 1)"}},
        FailureCase{"ThreeFields", "12,0,0", {"ends before the field CornerFocus (record 1)"}},
        FailureCase{"OnlyRecord1", "12,0,0,0\r\n", {"ends before the field Width (record 2)"}},
        FailureCase{"BlanksAfterRecord1", "12,0,0,0\r\n  ", {"the field Width (record 2)"}},
        FailureCase{"NoRecord3", "12,0,0,0\r\n1,2,3,4\r\n", {"ends before the field Text"}},
        FailureCase{"NoLineEndNoRecord3", "12,0,0,0\r\n1,2,3,4", {"the field Text (record 3)"}},
        FailureCase{"WordForFontSize",
                    "big,0,0,0\r\n1,2,3,4\r\n\"\"",
                    {"FontSize (record 1)", "\"big\"", "should be a number"}},
        FailureCase{"NumberRunIntoWord",
                    "12,0,0,0\r\n12px,2,3,4\r\n\"\"",
                    {"Width (record 2)", "\"12px\"", "should be a number"}},
        FailureCase{
            "QuotedNumber", "12,\"1\",0,0\r\n1,2,3,4\r\n\"\"", {"BlankOnStart", "\"\"1\"\""}},
        FailureCase{"Infinity", "12,0,0,0\r\n1,inf,3,4\r\n\"\"", {"Height", "\"inf\""}},
        FailureCase{"NotANumber", "12,0,0,0\r\n1,2,nan,4\r\n\"\"", {"Top", "\"nan\""}},
        FailureCase{"Hexadecimal", "12,0,0,0\r\n1,2,3,0x10\r\n\"\"", {"Left", "\"0x10\""}},
        FailureCase{"ExponentWithoutDigits", "1e,0,0,0\r\n1,2,3,4\r\n\"\"", {"FontSize", "\"1e\""}},
        FailureCase{"TwoPoints", "12,0,1.2.3,0\r\n1,2,3,4\r\n\"\"", {"StayOnTop", "\"1.2.3\""}},
        FailureCase{"FloatTooLarge",
                    "12,0,0,0\r\n1e39,2,3,4\r\n\"\"",
                    {"Width (record 2)", "\"1e39\"", "outside the range of a single-precision"}},
        FailureCase{"FloatJustTooLarge",
                    "12,0,0,0\r\n1,2,3,-3.5e38\r\n\"\"",
                    {"Left (record 2)", "\"-3.5e38\"", "outside"}},
        FailureCase{"HugeExponent", "1e99999,0,0,0\r\n1,2,3,4\r\n\"\"", {"FontSize", "outside"}},
        FailureCase{"FlagTooLarge",
                    "12,0,40000,0\r\n1,2,3,4\r\n\"\"",
                    {"StayOnTop (record 1)", "\"40000\"", "-32768 to 32767"}},
        FailureCase{"FlagRoundsOutOfRange",
                    "12,0,0,32767.5\r\n1,2,3,4\r\n\"\"",
                    {"CornerFocus", "\"32767.5\"", "-32768 to 32767"}},
        FailureCase{
            "FlagTooSmall", "12,-32769,0,0\r\n1,2,3,4\r\n\"\"", {"BlankOnStart", "outside"}},
        FailureCase{"FlagInExponentTooLarge", "12,1e5,0,0\r\n1,2,3,4\r\n\"\"", {"\"1e5\""}},
        FailureCase{"LongWordShortened",
                    std::string(200, 'x') + ",0,0,0\r\n1,2,3,4\r\n\"\"",
                    {"\"" + std::string(24, 'x') + "\xE2\x80\xA6\""}},
        // A control byte shows as its picture, so that the message goes on after it.
        FailureCase{"NulInAField",
                    std::string("1\0", 2) + "2,0,0,0\r\n1,2,3,4\r\n\"\"",
                    {"FontSize", "\"1\xE2\x90\x80" "2\"."}},
        FailureCase{"EscapeInAField",
                    "12,0,0,0\r\n1,2,\x1B[2J,4\r\n\"\"",
                    {"Top", "\"\xE2\x90\x9B[2J\""}},
        // A character that turns the text's direction unseen (U+202E) is named instead.
        FailureCase{"DirectionTurnInAField",
                    "\xEF\xBB\xBF" "12,0,0,0\r\n1,2,3,4\xE2\x80\xAEx\r\n\"\"",
                    {"Left", "\"4[U+202E]x\""}},
        // 日本 in code page 932 appears in the (UTF-8) message as the characters themselves.
        FailureCase{"JapaneseWord",
                    "12,0,0,0\r\n\x93\xfa\x96\x7b,2,3,4\r\n\"\"",
                    {"Width", "\"\xE6\x97\xA5\xE6\x9C\xAC\""}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

using ReadMessageTest = StoreDirTest;

// Qt's placeholders in a directory's name stay as they are in the message.
TEST_F(ReadMessageTest, QuotesAPathWithPercentSignsAsItIs) {
  // With chained calls of QString::arg, a %1 inside a path already put in would be taken for the
  // place of the next value. The folder has to exist before WriteBytes can create the file in it.
  ASSERT_TRUE(MakeFolder(PathOf("50%1 %2%3")));
  const std::filesystem::path path = PathOf("50%1 %2%3/vokil.dat");
  // Two kinds of failure, each with its own message: the first file ends before Width, the second
  // has a word where StayOnTop should be a number.
  for (const std::string bytes : {"12,0,0,0\r\n", "12,0,x,0"}) {
    WriteBytes(path, bytes);
    try {
      ReadNoteFile(path);
      ADD_FAILURE() << "no error";
    } catch (const NoteFileError& error) {
      EXPECT_NE(std::string(error.what()).find(Utf8(path)), std::string::npos) << error.what();
    }
  }
}

struct OsFailureCase {
  const char* name;
  const char* relative_path;  // inside the test's directory
  // A piece of the system's own error text; "No such file" is the start of "No such file or
  // directory".
  const char* reason;
};

class ReadOsFailsTest : public StoreDirTest, public ::testing::WithParamInterface<OsFailureCase> {};

TEST_P(ReadOsFailsTest, GivesThePathAndTheSystemsReason) {
  // Folder and file are made for every case, whichever the case uses. The file holds a complete
  // note, so reading below it can fail only because of the path.
  ASSERT_TRUE(MakeFolder(PathOf("folder")));
  WriteBytes(PathOf("file"), "12,0,0,0\r\n1,2,3,4\r\n\"\"");
  const std::filesystem::path path = PathOf(GetParam().relative_path);
  try {
    ReadNoteFile(path);
    ADD_FAILURE() << "no error";
  } catch (const NoteFileError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(Utf8(path)), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  }
}

// The first path is a folder itself, the second was never created, and the third uses a regular
// file as if it were a folder.
INSTANTIATE_TEST_SUITE_P(Paths, ReadOsFailsTest,
                         ::testing::Values(OsFailureCase{"Directory", "folder", "Is a directory"},
                                           OsFailureCase{"Missing", "vokil.dat", "No such file"},
                                           OsFailureCase{"ParentIsFile", "file/vokil.dat",
                                                         "Not a directory"}),
                         [](const ::testing::TestParamInfo<OsFailureCase>& info) {
                           return std::string(info.param.name);
                         });


// The message of the NoteFileError that a read of `path` throws, or "" when it throws none.
std::string ReadError(const std::filesystem::path& path) {
  // An empty result means that the read succeeded, so a search for a piece of a message in it
  // fails the test. Exceptions of other types are not caught here and pass on to the caller.
  return ErrorOf([&] { ReadNoteFile(path); });
}

using ReadLimitTest = StoreDirTest;

// Sets the size of a new file at `path`; on POSIX the file is sparse, nothing of it on disk.
bool Truncate(const std::filesystem::path& path, std::int64_t size) {
  { std::ofstream create(path, std::ios::binary); }
  std::error_code error;
  // The stream above is closed at the end of its block, so the file exists and is no longer held
  // open. The added length reads as zeros. The error_code form turns a failure into false instead
  // of an exception.
  std::filesystem::resize_file(path, std::uintmax_t(size), error);
  return !error;
}

// Nothing of the file may be read.
TEST_F(ReadLimitTest, RefusesAFileLargerThanTheLimitNamingSizeAndLimit) {
  // One byte over, the smallest size that must be refused, so that a limit compared off by one
  // shows up.
  ASSERT_TRUE(Truncate(PathOf(), kLargestNoteFile + 1));
  const std::string message = ReadError(PathOf());
  EXPECT_NE(message.find(Utf8(PathOf())), std::string::npos) << message;
  EXPECT_NE(message.find(std::to_string(kLargestNoteFile + 1) + " bytes"), std::string::npos)
      << message;
  // The size is one more than the limit, so its digits cannot pass for the limit's.
  EXPECT_NE(message.find(std::to_string(kLargestNoteFile)), std::string::npos) << message;
}

#ifndef _WIN32

// Opening a FIFO to read normally blocks until a writer opens it, and here none ever does. The
// owner may read and write it, so a refusal does not come from its permissions.
bool MakeFifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// Creating a device node takes privileges, so the cases link to those the system has. The target
// is not checked: a link to a missing name succeeds as well.
bool LinkTo(const char* target, const std::filesystem::path& link) {
  return ::symlink(target, link.c_str()) == 0;
}

struct SpecialCase {
  const char* name;
  // A std::function, so that named functions and lambdas fit alike. False means the file could not
  // be made, and the test stops there.
  std::function<bool(const std::filesystem::path& path)> make;  // makes the data file at `path`
  const char* kind;
};

void PrintTo(const SpecialCase& c, std::ostream* out) { *out << c.name; }

class ReadRefusesSpecialFileTest : public StoreDirTest,
                                   public ::testing::WithParamInterface<SpecialCase> {};

// Neither waits for a writer nor reads without end: a FIFO, a device, a socket is refused at once.
TEST_P(ReadRefusesSpecialFileTest, SaysItIsNotARegularFile) {
  ASSERT_TRUE(GetParam().make(PathOf()));
  const std::filesystem::path path = PathOf();
  const std::string expected_path = Utf8(PathOf());
  const std::string kind = GetParam().kind;
  // Runs in a child because a read that waits or never ends would hang the whole run. The child's
  // alarm ends it after 60 seconds, which shows here as 128 + 14 (SIGALRM) = 142 instead of 0.
  EXPECT_EQ(ExitCodeInChild([&] {
              const std::string message = ReadError(path);
              // A gtest check that failed in the child would not reach the parent, so the verdict
              // travels as the exit code and the message goes to stderr, which is unbuffered and
              // so not lost at _exit.
              std::fprintf(stderr, "message: %s\n", message.c_str());
              return message.find(expected_path) != std::string::npos &&
                             message.find("not a regular file") != std::string::npos &&
                             message.find(kind) != std::string::npos
                         ? 0
                         : 1;
            }),
            0);
}

using Path = std::filesystem::path;

// /dev/zero and /dev/urandom never end, while /dev/null ends at once and would otherwise look like
// an empty file; asking for the kind tells the two refusals apart. MakeSocket returns false when
// the path is too long for a socket address, as under a deep temporary folder.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadRefusesSpecialFileTest,
    ::testing::Values(SpecialCase{"Fifo", MakeFifo, "named pipe"},
                      SpecialCase{"LinkToDevZero",
                                  [](const Path& p) { return LinkTo("/dev/zero", p); },
                                  "character device"},
                      SpecialCase{"LinkToDevUrandom",
                                  [](const Path& p) { return LinkTo("/dev/urandom", p); },
                                  "character device"},
                      SpecialCase{"LinkToDevNull",
                                  [](const Path& p) { return LinkTo("/dev/null", p); },
                                  "character device"},
                      SpecialCase{"Socket", testing::MakeSocket, "socket"}),
    [](const ::testing::TestParamInfo<SpecialCase>& info) { return std::string(info.param.name); });

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the sanitizer, Clang answers through __has_feature. The test of the
// feature is nested because a preprocessor without __has_feature could not parse it in the same
// condition.
#define VOKIL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOKIL_UNDER_ASAN 1
#endif
#endif

// The child may map only 32 MiB more than it has, and the file is 128 MiB. The failed allocation
// must arrive as a NoteFileError; a std::bad_alloc that escaped would end the child with code 121.
TEST_F(ReadLimitTest, ANoteThatDoesNotFitInMemoryIsAReadFailure) {
#ifdef VOKIL_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves the address space a limit would take away";
#else
  // The address space the process has mapped now, in bytes.
  const auto mapped_bytes = [] {
    // The first number in statm is the process's whole mapped size, counted in pages.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    // Stays 0 when the file cannot be opened or read.
    long pages = 0;
    if (statm != nullptr) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    // For example, 10000 pages of 4096 bytes are 40960000 bytes.
    return std::int64_t(pages) * ::sysconf(_SC_PAGESIZE);
  };
  // 134217728 bytes. This must not exceed kLargestNoteFile, or the file is refused for its size
  // before memory matters.
  constexpr std::int64_t kSize = std::int64_t{128} << 20;
  ASSERT_TRUE(Truncate(PathOf(), kSize));
  const std::filesystem::path path = PathOf();
  EXPECT_EQ(ExitCodeInChild([&] {
              // Measured in the child just before the limit is set, because what is already mapped
              // counts towards RLIMIT_AS. With 40960000 bytes mapped, the limit is 40960000 +
              // 33554432 = 74514432.
              const rlim_t room = rlim_t(mapped_bytes() + (std::int64_t{32} << 20));
              const rlimit limit{room, room};
              // Code 3 keeps a limit that could not be set apart from a wrong message, which gives
              // 1. The limit ends with the child and does not touch later tests.
              if (::setrlimit(RLIMIT_AS, &limit) != 0) return 3;
              const std::string message = ReadError(path);
              std::fprintf(stderr, "message: %s\n", message.c_str());
              return message.find("not enough memory") != std::string::npos ? 0 : 1;
            }),
            0);
#endif
}

#endif  // _WIN32

}  // namespace
}  // namespace vokil
