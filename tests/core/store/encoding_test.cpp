// Which encoding a data file is read in, what a read reports of it, and that a save in that
// encoding keeps the text: UTF-8 without a byte order mark, code page 932, and text that decodes
// in neither.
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

}  // namespace
}  // namespace vokil
