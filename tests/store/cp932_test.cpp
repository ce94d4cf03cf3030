// Code page 932 as Microsoft maps it: hand-made bytes read through a real file, the code points
// they give, and the bytes written back.
#include "store/cp932.h"

#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringEncoder>
#include <string>

#include "store/note_file.h"
#include "tests/store/store_test_support.h"

namespace vokil {
namespace {

using namespace Qt::StringLiterals;
using internal::AppendCp932;
using internal::DecodeCp932;
using testing::Escaped;
using testing::StoreDirTest;

const QByteArray kRecords12 = "12,0,0,0\r\n6810,4500,1455,2280\r\n";

QByteArray FileWithText(const QByteArray& text_bytes) {
  return kRecords12 + '"' + text_bytes + "\"\r\n";
}

struct TextCase {
  const char* name;
  QByteArray read;     // the text's bytes in the file read
  QString text;        // what the note holds
  QByteArray written;  // the text's bytes when the note is written back
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class Cp932TextTest : public StoreDirTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(Cp932TextTest, ReadsCodePointsAndWritesBytes) {
  const TextCase& c = GetParam();
  WriteBytes(PathOf(), FileWithText(c.read));
  const NoteState state = ReadNoteFile(FsPathOf());
  EXPECT_EQ(state.Text, c.text) << ::testing::PrintToString(state.Text.toStdU16String());

  WriteNoteFile(FsPathOf(), state);
  EXPECT_EQ(Escaped(ReadBytes(PathOf())), Escaped(FileWithText(c.written)));
}

QByteArray Same(const char* bytes) { return bytes; }

INSTANTIATE_TEST_SUITE_P(
    ByteExact, Cp932TextTest,
    ::testing::Values(
        TextCase{"WaveDashIsFullwidthTilde", "\x81\x60", u"\uFF5E"_s, Same("\x81\x60")},
        TextCase{"MinusIsFullwidthHyphenMinus", "\x81\x7C", u"\uFF0D"_s, Same("\x81\x7C")},
        TextCase{"CircledDigitOne", "\x87\x40", u"\u2460"_s, Same("\x87\x40")},
        TextCase{"HalfwidthKatakanaA", "\xB1", u"\uFF71"_s, Same("\xB1")},
        TextCase{"BackslashNotYen", "\\", u"\\"_s, Same("\\")},
        TextCase{"TildeNotOverline", "~", u"~"_s, Same("~")},
        TextCase{"ControlCodesStraight", "\x1A\x1C\x7F", u"\u001A\u001C\u007F"_s,
                 Same("\x1A\x1C\x7F")},
        TextCase{"Byte80", "\x80", u"\u0080"_s, Same("\x80")},
        TextCase{"ByteA0", "\xA0", u"\uF8F0"_s, Same("\xA0")},
        TextCase{"BytesFDtoFF", "\xFD\xFE\xFF", u"\uF8F1\uF8F2\uF8F3"_s, Same("\xFD\xFE\xFF")},
        TextCase{"TrailBytes80AndA0", "\x81\x80\x81\xA0", u"\u00F7\u25A1"_s,
                 Same("\x81\x80\x81\xA0")},
        TextCase{"JapaneseSentence", "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x81\x83\x82\x81\x42",
                 u"日本語のメモ。"_s,
                 Same("\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x81\x83\x82\x81\x42")},
        TextCase{"HalfwidthAndAscii", "\xB6\xC0\xB6\xC5 abc\r\n1", u"ｶﾀｶﾅ abc\r\n1"_s,
                 Same("\xB6\xC0\xB6\xC5 abc\r\n1")},
        TextCase{"IbmExtension", "\xFA\x40\xFA\x5C", u"\u2170\u7E8A"_s, Same("\xFA\x40\xFA\x5C")},
        TextCase{"UserDefinedArea", "\xF0\x40\xF9\xFC", u"\uE000\uE757"_s,
                 Same("\xF0\x40\xF9\xFC")}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// Microsoft's table gives some characters two codes; writing uses the one Windows itself writes,
// so these bytes change on a save exactly as they would on Windows.
INSTANTIATE_TEST_SUITE_P(
    TwoCodesOneCharacter, Cp932TextTest,
    ::testing::Values(TextCase{"NecSelectedToIbm", "\xED\x40", u"\u7E8A"_s, Same("\xFA\x5C")},
                      TextCase{"NecRow13ToJis", "\x87\x90\x87\x9A", u"\u2252\u2235"_s,
                               Same("\x81\xE0\x81\xE6")},
                      TextCase{"IbmNotSignToJis", "\xFA\x54", u"\uFFE2"_s, Same("\x81\xCA")}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

QByteArray Utf8File(const QString& text) { return "\xEF\xBB\xBF" + FileWithText(text.toUtf8()); }

struct BrokenCase {
  const char* name;
  QByteArray read;
  QString text;
};

void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

class Cp932BrokenTest : public StoreDirTest, public ::testing::WithParamInterface<BrokenCase> {};

// A broken sequence costs one U+FFFD and nothing else; the note, no longer fitting code page 932,
// is then written as UTF-8.
TEST_P(Cp932BrokenTest, ReplacesOnlyTheBrokenByte) {
  const BrokenCase& c = GetParam();
  WriteBytes(PathOf(), FileWithText(c.read));
  const NoteState state = ReadNoteFile(FsPathOf());
  EXPECT_EQ(state.Text, c.text) << ::testing::PrintToString(state.Text.toStdU16String());

  WriteNoteFile(FsPathOf(), state);
  EXPECT_EQ(Escaped(ReadBytes(PathOf())), Escaped(Utf8File(c.text)));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Cp932BrokenTest,
    ::testing::Values(BrokenCase{"LeadByteBeforeClosingQuote", "abc\x81", u"abc\uFFFD"_s},
                      BrokenCase{"LeadByteBeforeBlank", "\x81 x", u"\uFFFD x"_s},
                      BrokenCase{"LeadByteBeforeControlCode", "\x9F\x7F", u"\uFFFD\u007F"_s},
                      BrokenCase{"LeadByteBeforeByteFD", "\xE0\xFD", u"\uFFFD\uF8F1"_s},
                      BrokenCase{"LeadByteBeforeLineBreak", "\xFC\r\n", u"\uFFFD\r\n"_s},
                      BrokenCase{"UnassignedPair", "a\x85\x40z", u"a\uFFFDz"_s}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

TEST(Cp932Test, LeadByteAtEndOfFileIsKept) { EXPECT_EQ(DecodeCp932("x\x81"), u"x\uFFFD"_s); }

// Every byte and every pair gives the number of code units its shape says, so the converter
// never swallows or adds a character, and no pair reads as one of the rotated control codes.
TEST(Cp932Test, EveryByteAndPairGivesOneCharacterEach) {
  for (int b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (!lead) {
      const QString single = DecodeCp932(QByteArray(1, char(b)));
      ASSERT_EQ(single.size(), 1) << b;
      continue;
    }
    for (int t = 0; t < 256; ++t) {
      const char pair[] = {char(b), char(t)};
      const QString text = DecodeCp932(QByteArrayView(pair, 2));
      const bool trail = t >= 0x40 && t <= 0xFC && t != 0x7F;
      ASSERT_EQ(text.size(), trail ? 1 : 2) << b << " " << t;
      if (trail) {
        const char16_t c = text[0].unicode();
        EXPECT_TRUE(c >= 0x80 && c != 0xF8F0 && (c < 0xF8F1 || c > 0xF8F3)) << b << " " << t;
      }
    }
  }
}

// Whatever a code page 932 file can hold reads back and is written in code page 932 again, so
// a note from the original program never switches to UTF-8 on its own.
TEST(Cp932Test, EveryCharacterReadIsWrittenBack) {
  for (int b = 0; b < 256; ++b) {
    for (int t = 0; t < 256; ++t) {
      const char bytes[] = {char(b), char(t)};
      const QString text = DecodeCp932(QByteArrayView(bytes, 2));
      if (text.contains(u'\uFFFD')) continue;
      QByteArray encoded;
      ASSERT_TRUE(AppendCp932(text, encoded)) << b << " " << t;
      EXPECT_EQ(DecodeCp932(encoded), text) << b << " " << t;
    }
  }
}

// A character written in code page 932 reads back as itself; anything else must go to UTF-8.
TEST(Cp932Test, EveryCharacterWrittenReadsBackUnchanged) {
  int held = 0;
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    const QString text{QChar(char16_t(c))};
    QByteArray encoded;
    if (!AppendCp932(text, encoded)) {
      EXPECT_TRUE(encoded.isEmpty());
      continue;
    }
    ++held;
    ASSERT_EQ(DecodeCp932(encoded), text) << std::hex << unsigned(c);
  }
  // Exactly the characters that some bytes read as: 196 single bytes and 9,206 characters of
  // pairs, 1,880 of them user-defined.
  EXPECT_EQ(held, 9402);
}

// Where ICU's table is Microsoft's (all but the bytes mapped by hand), reading agrees with the
// converter, and writing picks the code the converter's encoder picks for a character with two.
TEST(Cp932Test, AgreesWithTheConverterWhereItsTableIsMicrosofts) {
  QStringDecoder decoder("windows-31j", QStringDecoder::Flag::Stateless);
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC && (lead <= 0x9F || lead >= 0xE0); ++trail) {
      const char pair[] = {char(lead), char(trail)};
      if (trail == 0x7F) continue;
      ASSERT_EQ(DecodeCp932(QByteArrayView(pair, 2)), decoder.decode(QByteArrayView(pair, 2)))
          << lead << " " << trail;
    }
  }
  for (char32_t c = 0x81; c < 0x10000; ++c) {
    if ((c >= 0xD800 && c < 0xE000) || (c >= 0xF8F0 && c <= 0xF8F3)) continue;
    const QString text{QChar(char16_t(c))};
    QStringEncoder encoder("windows-31j", QStringEncoder::Flag::Stateless);
    const QByteArray expected = encoder.encode(text);
    if (encoder.hasError() || DecodeCp932(expected) != text) continue;
    QByteArray encoded;
    ASSERT_TRUE(AppendCp932(text, encoded)) << std::hex << unsigned(c);
    ASSERT_EQ(encoded, expected) << std::hex << unsigned(c);
  }
}

TEST(Cp932Test, CharactersOutsideTheCodePageAreRefused) {
  for (const QString& text :
       {u"\U0001F600"_s, u"\u301C"_s /* wave dash */, u"\u2212"_s /* minus */,
        u"\u00A5"_s /* yen */, u"\u203E"_s, u"\u8FD9"_s /* 这 */, u"\uD55C"_s /* 한 */, u"\uFFFD"_s,
        u"\uF86F"_s, QString(QChar(char16_t(0xD800))) /* lone surrogate */}) {
    QByteArray out = "kept";
    EXPECT_FALSE(AppendCp932(u"abc"_s + text + u"xyz"_s, out))
        << ::testing::PrintToString(text.toStdU16String());
    EXPECT_EQ(out, "kept");
  }
}

// A long text, with bytes mapped by hand here and there, converts whole both ways.
TEST(Cp932Test, LongTextsConvertWhole) {
  const qsizetype count = (qsizetype{1} << 20) + 3;
  QByteArray bytes = "a";
  QString text = u"a"_s;
  for (qsizetype i = 0; i < count; ++i) {
    bytes += "\x93\xFA";
    text += u'日';
    if (i % 300000 == 7) {
      bytes += "\x7F\xB1";
      text += u"\u007Fｱ"_s;
    }
  }
  EXPECT_TRUE(DecodeCp932(bytes) == text);
  QByteArray encoded;
  ASSERT_TRUE(AppendCp932(text, encoded));
  EXPECT_TRUE(encoded == bytes);

  text += u"\U0001F600"_s;
  EXPECT_FALSE(AppendCp932(text, encoded));
}

}  // namespace
}  // namespace vokil
