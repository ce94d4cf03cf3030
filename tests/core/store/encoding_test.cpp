// Which encoding a data file is read in, what a read reports of it, and that a save in that
// encoding keeps the text: UTF-8 without a byte order mark, code page 932, text that decodes in
// neither, and UTF-16 with a byte order mark, as Notepad saves a file as "Unicode".
#include <gtest/gtest.h>

#include <string>

#include "core/store/note_file.h"
#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

using testing::Escaped;
using testing::StoreDirTest;

std::string FileWithText(const std::string& text_bytes) {
  return "12,0,0,0\r\n1,2,3,4\r\n\"" + text_bytes + "\"\r\n";
}

const char* Name(NoteEncoding encoding) {
  return encoding == NoteEncoding::Utf8 ? "UTF-8" : "code page 932";
}

struct EncodingCase {
  const char* name;
  std::string file;  // the whole file
  std::u16string text;
  NoteEncoding encoding;
  bool undecodable;
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

class ReadEncodingTest : public StoreDirTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(ReadEncodingTest, ReadsTheTextAndReportsItsEncoding) {
  WriteBytes(PathOf(), GetParam().file);
  NoteFileReading reading;
  reading.undecodable = !GetParam().undecodable;  // a read must set both fields
  reading.encoding = GetParam().encoding == NoteEncoding::Utf8 ? NoteEncoding::Cp932
                                                               : NoteEncoding::Utf8;
  const NoteState state = ReadNoteFile(PathOf(), &reading);
  EXPECT_EQ(state.Text, GetParam().text) << Escaped(GetParam().file);
  EXPECT_STREQ(Name(reading.encoding), Name(GetParam().encoding));
  EXPECT_EQ(reading.undecodable, GetParam().undecodable);
}

const std::string kBom = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Files, ReadEncodingTest,
    ::testing::Values(
        // UTF-8 Japanese that is also valid code page 932: its three-byte characters decide.
        EncodingCase{"Utf8JapaneseThatIsAlsoCp932",
                     FileWithText(std::string("明日の会議は十時から")),
                     u"明日の会議は十時から", NoteEncoding::Utf8, false},
        EncodingCase{"Utf8Kana", FileWithText(std::string("電話する\r\nメモ")), u"電話する\r\nメモ",
                     NoteEncoding::Utf8, false},
        EncodingCase{"Utf8Emoji", FileWithText("\xF0\x9F\x98\x80"), u"\U0001F600",
                     NoteEncoding::Utf8, false},
        // Two-byte UTF-8 that code page 932 cannot read (0x81 is a lead byte with no trail).
        EncodingCase{"Utf8TwoByteNotCp932", FileWithText("\xC3\x81"), u"Á", NoteEncoding::Utf8,
                     false},
        // Half-width katakana ﾂｱ are the bytes of ± in UTF-8: valid both ways, nothing from
        // U+0800 up, so code page 932 as the original program wrote it.
        EncodingCase{"HalfWidthKatakanaValidBothWays", FileWithText("\xC2\xB1"), u"ﾂｱ",
                     NoteEncoding::Cp932, false},
        EncodingCase{"Cp932Japanese", FileWithText("\x93\xFA\x96\x7B\x8C\xEA"), u"日本語",
                     NoteEncoding::Cp932, false},
        EncodingCase{"Cp932HalfWidthKatakana", FileWithText("\xB1\xB2\xB3"), u"ｱｲｳ",
                     NoteEncoding::Cp932, false},
        EncodingCase{"Cp932KeptSingleBytes", FileWithText("\x80\xA0\xFD"), u"\u0080\uF8F0\uF8F1",
                     NoteEncoding::Cp932, false},
        EncodingCase{"Ascii", FileWithText("plain"), u"plain", NoteEncoding::Cp932, false},
        // A lead byte without its trail byte, and a pair that code page 932 leaves unassigned.
        EncodingCase{"BrokenCp932", FileWithText("\x82\xA0\x81"), u"あ\uFFFD",
                     NoteEncoding::Cp932, true},
        EncodingCase{"UnassignedCp932Pair", FileWithText("x\x85\x40"), u"x\uFFFD",
                     NoteEncoding::Cp932, true},
        EncodingCase{"Utf8AfterBom", kBom + FileWithText(std::string("日本")), u"日本",
                     NoteEncoding::Utf8, false},
        EncodingCase{"BrokenUtf8AfterBom", kBom + FileWithText("a\xE6\x97"), u"a\uFFFD\uFFFD",
                     NoteEncoding::Utf8, true},
        EncodingCase{"SurrogateAfterBom", kBom + FileWithText("\xED\xA0\x80"),
                     u"\uFFFD\uFFFD\uFFFD", NoteEncoding::Utf8, true}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) {
      return std::string(info.param.name);
    });

using EncodingRoundTripTest = StoreDirTest;

// What the window logic does: a save passes the encoding the read reported.
TEST_F(EncodingRoundTripTest, Utf8WithoutMarkIsSavedAsUtf8WithTheSameText) {
  WriteBytes(PathOf(), FileWithText(std::string("明日の会議は十時から")));
  NoteFileReading reading;
  const NoteState state = ReadNoteFile(PathOf(), &reading);
  WriteNoteFile(PathOf(), state, reading.encoding);
  EXPECT_EQ(Escaped(ReadBytes(PathOf())),
            Escaped(kBom + FileWithText(std::string("明日の会議は十時から"))));
  NoteFileReading again;
  EXPECT_EQ(ReadNoteFile(PathOf(), &again), state);
  EXPECT_EQ(again.encoding, NoteEncoding::Utf8);
}

// Code page 932 bytes of 縺ゅ≠ are the UTF-8 bytes of ああ: written so, the note would come back
// as other text.
TEST_F(EncodingRoundTripTest, TextWhoseCp932BytesReadAsUtf8IsWrittenAsUtf8) {
  NoteState state;
  state.Text = u"縺ゅ≠";
  WriteNoteFile(PathOf(), state, NoteEncoding::Cp932);
  EXPECT_TRUE(ReadBytes(PathOf()).starts_with(kBom)) << Escaped(ReadBytes(PathOf()));
  EXPECT_EQ(ReadNoteFile(PathOf()).Text, state.Text);
}

TEST_F(EncodingRoundTripTest, Cp932FileStaysCp932) {
  const std::string file = FileWithText("\x93\xFA\x96\x7B\xB1");
  WriteBytes(PathOf(), file);
  NoteFileReading reading;
  const NoteState state = ReadNoteFile(PathOf(), &reading);
  WriteNoteFile(PathOf(), state, reading.encoding);
  EXPECT_EQ(Escaped(ReadBytes(PathOf())), Escaped(file));
}

// A file's characters in UTF-16 after its byte order mark, little-endian or big-endian, as
// Notepad writes "Unicode" and "Unicode big endian".
std::string Utf16File(std::u16string_view characters, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : characters) {
    const char high = char(unit >> 8), low = char(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

struct Utf16Case {
  const char* name;
  std::string file;
  std::u16string text;
  bool undecodable;
  std::string writtenBack;  // the file a save of what was read writes
  bool irregular = false;
};

void PrintTo(const Utf16Case& c, std::ostream* out) { *out << c.name; }

class ReadUtf16Test : public StoreDirTest, public ::testing::WithParamInterface<Utf16Case> {};

// What the window logic does with it: read, then saved in the encoding the read reported.
TEST_P(ReadUtf16Test, ReadsTheFileAndWritesItBackAsANoteFileIsWritten) {
  WriteBytes(PathOf(), GetParam().file);
  NoteFileReading reading;
  reading.encoding = NoteEncoding::Utf8;  // a read must set both fields
  reading.undecodable = !GetParam().undecodable;
  const NoteState state = ReadNoteFile(PathOf(), &reading);
  EXPECT_EQ(state.FontSize, 14.5f);
  EXPECT_EQ(state.CornerFocus, 1);
  EXPECT_EQ(state.Width, 6810.0f);
  EXPECT_EQ(state.Left, 2280.0f);
  EXPECT_EQ(testing::Utf8(state.Text), testing::Utf8(GetParam().text));
  EXPECT_STREQ(Name(reading.encoding), Name(NoteEncoding::Cp932));
  EXPECT_EQ(reading.undecodable, GetParam().undecodable);
  EXPECT_EQ(reading.irregular, GetParam().irregular);
  WriteNoteFile(PathOf(), state, reading.encoding);
  EXPECT_EQ(Escaped(ReadBytes(PathOf())), Escaped(GetParam().writtenBack));
}

std::u16string Utf16Note(std::u16string_view text) {
  return u"14.5,0,0,1\r\n6810,4500,1455,2280\r\n\"" + std::u16string(text) + u"\"\r\n";
}

const std::string kNumbers = "14.5,0,0,1\r\n6810,4500,1455,2280\r\n\"";
// 日本語, a line break and メモ in code page 932, closed as the note closes its text.
const std::string kJapaneseCp932 = "\x93\xFA\x96\x7B\x8C\xEA\r\n\x83\x81\x83\x82\"\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, ReadUtf16Test,
    ::testing::Values(
        Utf16Case{"LittleEndianJapanese", Utf16File(Utf16Note(u"日本語\r\nメモ"), false),
                  u"日本語\r\nメモ", false, kNumbers + kJapaneseCp932},
        Utf16Case{"BigEndianJapanese", Utf16File(Utf16Note(u"日本語\r\nメモ"), true),
                  u"日本語\r\nメモ", false, kNumbers + kJapaneseCp932},
        Utf16Case{"DoubledQuotes", Utf16File(Utf16Note(u"say \"\"hi\"\""), false), u"say \"hi\"",
                  false, kNumbers + "say \"\"hi\"\"\"\r\n"},
        // Code page 932 cannot hold the emoji: UTF-8 after its mark, as for any such note.
        Utf16Case{"TextThatNeedsUtf8", Utf16File(Utf16Note(u"メモ\U0001F600"), false),
                  u"メモ\U0001F600", false,
                  kBom + kNumbers + "\xE3\x83\xA1\xE3\x83\xA2\xF0\x9F\x98\x80\"\r\n"},
        // Half a surrogate pair, and an odd byte at the end: the file's bytes must be kept.
        Utf16Case{"LoneSurrogate", Utf16File(Utf16Note(u"a\xD83D" u"b"), true), u"a\uFFFDb", true,
                  kBom + kNumbers + "a\xEF\xBF\xBD" "b\"\r\n"},
        // The odd byte stands after the record's end, where words are read as such.
        Utf16Case{"OddLastByte", Utf16File(Utf16Note(u"x"), false) + "\n", u"x", true,
                  kNumbers + "x\"\r\n", true}),
    [](const ::testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.name); });

// A field that does not read is named with what it holds, not with the UTF-16 bytes' halves.
TEST_F(EncodingRoundTripTest, AWrongFieldInUtf16IsShownAsItsCharacters) {
  WriteBytes(PathOf(), Utf16File(u"12,0,0,0\r\n6810,幅,1455,2280\r\n\"text\"\r\n", false));
  try {
    ReadNoteFile(PathOf());
    FAIL() << "no failure";
  } catch (const NoteFileError& error) {
    EXPECT_STREQ(error.failure().field, "Height");
    EXPECT_EQ(testing::Utf8(error.failure().found), "幅");
    EXPECT_EQ(error.failure().line, 2);
  }
}

}  // namespace
}  // namespace vokil
