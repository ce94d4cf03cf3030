// Code page 932 as Microsoft maps it: hand-made bytes read through a real file, the code points
// they give, and the bytes written back.
#include "core/store/cp932.h"

#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdint>
#include <string>
#include <vector>

#include "core/store/note_file.h"
#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

using namespace Qt::StringLiterals;
using testing::Escaped;

// The converters on Qt's strings, for fixtures written with them; the views are the fixtures' own
// memory, so that where a text starts in memory is kept.
QString DecodeCp932(QByteArrayView bytes) { return Q(internal::DecodeCp932(View(bytes))); }

bool AppendCp932(QStringView text, QByteArray& out, bool doubleQuotes = false) {
  std::string bytes = Std(out);
  const bool held = internal::AppendCp932(View(text), bytes, doubleQuotes);
  out = Q(bytes);
  return held;
}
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
  EXPECT_EQ(Q(state.Text), c.text) << ::testing::PrintToString(state.Text);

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
  EXPECT_EQ(Q(state.Text), c.text) << ::testing::PrintToString(state.Text);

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

// ---- Long texts: the converters work on blocks of 64 bytes and on runs of ASCII, 16 bytes (8
// code units) at a time. These tables put every kind of byte and character on each side of
// those boundaries and compare the result with converting one character at a time, by a reader
// and a writer simple enough to trust. The characters themselves come from converting one
// character alone, which the tests above check against the converter and against Microsoft's
// exceptions byte by byte.

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// A lead byte and a trail byte after it are one character; any other byte is one on its own.
QString ReferenceDecode(QByteArrayView bytes) {
  QString text;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const bool pair = IsLeadByte(b) && i + 1 < bytes.size() &&
                      IsTrailByte(static_cast<unsigned char>(bytes[i + 1]));
    text += DecodeCp932(bytes.sliced(i, pair ? 2 : 1));
    i += pair;
  }
  return text;
}

// Writes each code unit alone; fails, writing nothing, when one fails.
bool ReferenceEncode(QStringView text, QByteArray& out) {
  QByteArray bytes;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!AppendCp932(text.sliced(i, 1), bytes)) return false;
  }
  out += bytes;
  return true;
}

struct LongCase {
  std::string name;
  QByteArray bytes;
};

QByteArray Ascii(int count) {
  QByteArray run;
  for (int i = 0; i < count; ++i) run += char('a' + i % 26);
  return run;
}

// Padding that keeps a case past two blocks, so that what it tests is read by blocks rather than
// a byte at a time; mixed, so that it leaves no run of ASCII either.
const QByteArray kPad = "\x93\xFA" + Ascii(3) + "\xB1\x82\xA0\r\n" + Ascii(5) + "\x8C\xEA";

QByteArray Padded(const QByteArray& before, const QByteArray& what) {
  QByteArray bytes = before + what;
  while (bytes.size() < 160) bytes += kPad;
  return bytes;
}

// Deterministic bytes for the random cases: an xorshift generator.
struct Bytes {
  std::uint64_t state;
  unsigned Next(unsigned n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return unsigned(state % n);
  }
};

std::vector<LongCase> DecodeCases() {
  std::vector<LongCase> cases;
  // Runs of ASCII of every length up to 40 before and after a double-byte character, starting
  // at every byte of a block.
  for (int run = 0; run <= 40; ++run) {
    for (int shift = 0; shift < 64; shift += 7) {
      cases.push_back({"AsciiRun" + std::to_string(run) + "At" + std::to_string(shift),
                       Padded(Ascii(shift), Ascii(run) + "\x93\xFA" + Ascii(run) + "\xB1")});
    }
  }
  // A lead byte as the last byte of a block (and around it): with its trail byte in the next
  // block, with a byte that is no trail byte after it, and at the very end of the text.
  for (int at = 60; at <= 68; ++at) {
    const std::string where = std::to_string(at);
    for (const QByteArray& after : {QByteArray("\xFA"), QByteArray("\x81"), QByteArray("\x7F"),
                                    QByteArray(" "), QByteArray("\xFD")}) {
      const std::string what = where + "Before" + std::to_string(uchar(after[0]));
      cases.push_back({"LeadAt" + what, Padded(Ascii(at) + "\x93", after)});
      cases.push_back({"PairEndingAt" + what, Padded(Ascii(at - 1) + "\x81\x93", after)});
    }
    cases.push_back({"LeadLastAt" + where, Ascii(at) + "\x93"});
    cases.push_back({"PaddingCutAt" + where + "ThenE0", Padded("", "").left(at) + "\xE0"});
  }
  // A broken pair right after a run of ASCII long enough to be copied whole, and a lone lead byte
  // in front of such a run.
  for (int run = 14; run <= 34; ++run) {
    cases.push_back({"BrokenPairAfterAscii" + std::to_string(run),
                     Padded(Ascii(run), "\x81 \x9F\x7F\xFC\r\n")});
    cases.push_back(
        {"LoneLeadBeforeAscii" + std::to_string(run), Padded("\x88", Ascii(run) + "\xE0\xFD")});
  }
  // Runs of bytes that are lead and trail bytes both, of every length, so that which of them
  // begin a pair depends on where the run began, in this block or one before.
  for (int run = 1; run <= 140; ++run) {
    for (int shift : {0, 1, 62, 63}) {
      cases.push_back(
          {"LeadRun" + std::to_string(run) + "At" + std::to_string(shift),
           Padded(Ascii(shift), QByteArray(run, '\x81') + "\x40" + QByteArray(run, '\xE5'))});
    }
  }
  // Random bytes of every kind: ASCII, lead bytes, trail bytes, bytes that are neither.
  static const char kKinds[] =
      "a \r\n\x1A\x7F\x80\xA0\xB1\xDF\xFD\xFF\x40\x7E\xFC\x81\x9F\xE0\xEA\x93\x82";
  Bytes random{0x2545F4914F6CDD1Dull};
  for (int k = 0; k < 400; ++k) {
    QByteArray bytes;
    const unsigned size = 60 + random.Next(300);
    const unsigned asciiShare = random.Next(100);
    for (unsigned i = 0; i < size; ++i) {
      bytes += random.Next(100) < asciiShare ? char('A' + random.Next(26))
                                             : kKinds[random.Next(sizeof kKinds - 1)];
    }
    cases.push_back({"Random" + std::to_string(k), bytes});
  }
  return cases;
}

// Every case read from each of 16 starting addresses, since the blocks are read wherever the
// bytes lie; the reader also says whether what it gave holds U+FFFD, which it looks for part by
// part as it goes.
TEST(Cp932LongTest, ReadsAsOneCharacterAtATime) {
  std::vector<LongCase> cases = DecodeCases();
  // A broken pair at every place around the end of the reader's first part (8192 code units),
  // in text long enough to need two parts: 8130 code units of kanji, then ASCII up to it.
  QByteArray kanji;
  while (kanji.size() < 12195) kanji += "\x93\xFA\x96\x7B" "12";  // 4 code units in 6 bytes
  for (int run = 0; run <= 130; run += 2) {
    cases.push_back(
        {"BrokenPairAfter" + std::to_string(run), kanji + Ascii(run) + "\x81\x7F" + kanji});
  }
  cases.push_back({"NoBrokenPair", kanji + kanji});
  for (const LongCase& c : cases) {
    for (int offset = 0; offset < 16; ++offset) {
      const QByteArray buffer = QByteArray(offset, 'x') + c.bytes;
      const QByteArrayView bytes = QByteArrayView(buffer).sliced(offset);
      const QString expected = ReferenceDecode(bytes);
      bool replaced = false;
      ASSERT_EQ(Q(internal::DecodeCp932(View(bytes), &replaced)), expected)
          << c.name << " offset " << offset;
      ASSERT_EQ(replaced, Std(expected).find(u'\uFFFD') != std::u16string::npos)
          << c.name << " offset " << offset;
    }
  }
}

std::vector<std::pair<std::string, QString>> EncodeCases() {
  std::vector<std::pair<std::string, QString>> cases;
  auto ascii = [](int count) { return QString::fromLatin1(Ascii(count)); };
  for (int run = 0; run <= 40; ++run) {
    for (int shift = 0; shift < 8; ++shift) {
      const QString name = ascii(shift) + ascii(run);
      cases.push_back({"AsciiRun" + std::to_string(run) + "At" + std::to_string(shift),
                       name + u"日"_s + ascii(run) + u"ｱ\u007F\r\n"_s + ascii(run % 9) + u"語"_s});
      // A character code page 932 cannot hold, anywhere in or after a run of ASCII.
      cases.push_back({"UnheldAfterAscii" + std::to_string(run) + "At" + std::to_string(shift),
                       name + u"\U0001F600"_s + ascii(20)});
      cases.push_back({"UnheldWaveDash" + std::to_string(run) + "At" + std::to_string(shift),
                       name + u"あい\u301C"_s + ascii(run)});
    }
  }
  Bytes random{0x9E3779B97F4A7C15ull};
  static const char16_t kUnits[] =
      u"aZ0 \r\n\u007F\u0080\uF8F0\uF8F3ｱﾟあ日語漢字\u2460\uFF5E\uE000\u7E8A";
  for (int k = 0; k < 200; ++k) {
    QString text;
    const unsigned size = 1 + random.Next(200);
    for (unsigned i = 0; i < size; ++i) {
      text += random.Next(2) ? QChar(char16_t('a' + random.Next(26)))
                             : QChar(kUnits[random.Next(sizeof kUnits / sizeof kUnits[0] - 1)]);
    }
    if (k % 10 == 9) text.insert(random.Next(text.size()), QChar(char16_t(0x2212)));  // unheld
    cases.push_back({"Random" + std::to_string(k), text});
  }
  // A double quote at every place of the eight code units written together, among ASCII,
  // kanji, and both.
  for (int at = 0; at < 24; ++at) {
    for (const QString& around : {ascii(40), u"日本語の付箋紙と電話番号の一覧表"_s, u"日a本b語c"_s}) {
      QString text = around + around + around;
      text.insert(at, u'"');
      cases.push_back({"QuoteAt" + std::to_string(at), text});
      cases.push_back({"QuotesFrom" + std::to_string(at), text.left(at) + u"\"\"\"x\""_s + text});
    }
  }
  return cases;
}

// The text with each double quote doubled, as the data file holds it.
QString DoubledQuotes(QStringView text) {
  QString doubled;
  for (const QChar c : text) {
    doubled += c;
    if (c == u'"') doubled += c;
  }
  return doubled;
}

// Every case written from each of 8 starting addresses, after bytes already in the output.
TEST(Cp932LongTest, WritesAsOneCharacterAtATime) {
  for (const auto& [name, text] : EncodeCases()) {
    for (int offset = 0; offset < 8; ++offset) {
      const QString buffer = QString(offset, u'x') + text;
      const QStringView view = QStringView(buffer).sliced(offset);
      QByteArray expected = "kept", written = "kept";
      const bool held = ReferenceEncode(view, expected);
      ASSERT_EQ(AppendCp932(view, written), held) << name << " offset " << offset;
      ASSERT_EQ(Escaped(written), Escaped(expected)) << name << " offset " << offset;
      // Quotes doubled as the text is written, as if doubled before.
      QByteArray quoted = "kept", quotedExpected = "kept";
      ASSERT_EQ(ReferenceEncode(DoubledQuotes(view), quotedExpected), held) << name;
      ASSERT_EQ(AppendCp932(view, quoted, true), held) << name << " offset " << offset;
      ASSERT_EQ(Escaped(quoted), Escaped(quotedExpected)) << name << " offset " << offset;
    }
  }
}

}  // namespace
}  // namespace vokil
