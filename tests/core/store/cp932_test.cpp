// Code page 932 as Microsoft maps it: hand-made bytes read through a real file, the code points
// they give, and the bytes written back.
#include "core/store/cp932.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifdef VOKIL_STORE_TESTS_QT
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>
#endif
#ifdef _WIN32
#include <windows.h>
#endif

#include "core/store/note_file.h"
#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

using testing::Escaped;
using testing::StoreDirTest;

// The converters as the tests call them; the views are the fixtures' own memory, so that where a
// text starts in memory is kept.
std::u16string DecodeCp932(std::string_view bytes) { return internal::DecodeCp932(bytes); }

bool AppendCp932(std::u16string_view text, std::string& out, bool doubleQuotes = false) {
  return internal::AppendCp932(text, out, doubleQuotes);
}

bool Contains(std::u16string_view text, char16_t c) {
  return text.find(c) != std::u16string_view::npos;
}

const std::string kRecords12 = "12,0,0,0\r\n6810,4500,1455,2280\r\n";

std::string FileWithText(const std::string& text_bytes) {
  return kRecords12 + '"' + text_bytes + "\"\r\n";
}

struct TextCase {
  const char* name;
  std::string read;     // the text's bytes in the file read
  std::u16string text;  // what the note holds
  std::string written;  // the text's bytes when the note is written back
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class Cp932TextTest : public StoreDirTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(Cp932TextTest, ReadsCodePointsAndWritesBytes) {
  const TextCase& c = GetParam();
  WriteBytes(PathOf(), FileWithText(c.read));
  const NoteState state = ReadNoteFile(PathOf());
  EXPECT_EQ(state.Text, c.text) << ::testing::PrintToString(state.Text);

  WriteNoteFile(PathOf(), state);
  EXPECT_EQ(Escaped(ReadBytes(PathOf())), Escaped(FileWithText(c.written)));
}

std::string Same(const char* bytes) { return bytes; }

INSTANTIATE_TEST_SUITE_P(
    ByteExact, Cp932TextTest,
    ::testing::Values(
        TextCase{"WaveDashIsFullwidthTilde", "\x81\x60", u"\uFF5E", Same("\x81\x60")},
        TextCase{"MinusIsFullwidthHyphenMinus", "\x81\x7C", u"\uFF0D", Same("\x81\x7C")},
        TextCase{"CircledDigitOne", "\x87\x40", u"\u2460", Same("\x87\x40")},
        TextCase{"HalfwidthKatakanaA", "\xB1", u"\uFF71", Same("\xB1")},
        TextCase{"BackslashNotYen", "\\", u"\\", Same("\\")},
        TextCase{"TildeNotOverline", "~", u"~", Same("~")},
        TextCase{"ControlCodesStraight", "\x1A\x1C\x7F", u"\u001A\u001C\u007F",
                 Same("\x1A\x1C\x7F")},
        TextCase{"Byte80", "\x80", u"\u0080", Same("\x80")},
        TextCase{"ByteA0", "\xA0", u"\uF8F0", Same("\xA0")},
        TextCase{"BytesFDtoFF", "\xFD\xFE\xFF", u"\uF8F1\uF8F2\uF8F3", Same("\xFD\xFE\xFF")},
        TextCase{"TrailBytes80AndA0", "\x81\x80\x81\xA0", u"\u00F7\u25A1",
                 Same("\x81\x80\x81\xA0")},
        TextCase{"JapaneseSentence", "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x81\x83\x82\x81\x42",
                 u"日本語のメモ。",
                 Same("\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x81\x83\x82\x81\x42")},
        TextCase{"HalfwidthAndAscii", "\xB6\xC0\xB6\xC5 abc\r\n1", u"ｶﾀｶﾅ abc\r\n1",
                 Same("\xB6\xC0\xB6\xC5 abc\r\n1")},
        TextCase{"IbmExtension", "\xFA\x40\xFA\x5C", u"\u2170\u7E8A", Same("\xFA\x40\xFA\x5C")},
        TextCase{"UserDefinedArea", "\xF0\x40\xF9\xFC", u"\uE000\uE757", Same("\xF0\x40\xF9\xFC")}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// Microsoft's table gives some characters two codes; writing uses the one Windows itself writes,
// so these bytes change on a save exactly as they would on Windows.
INSTANTIATE_TEST_SUITE_P(
    TwoCodesOneCharacter, Cp932TextTest,
    ::testing::Values(TextCase{"NecSelectedToIbm", "\xED\x40", u"\u7E8A", Same("\xFA\x5C")},
                      TextCase{"NecRow13ToJis", "\x87\x90\x87\x9A", u"\u2252\u2235",
                               Same("\x81\xE0\x81\xE6")},
                      TextCase{"IbmNotSignToJis", "\xFA\x54", u"\uFFE2", Same("\x81\xCA")}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

std::string Utf8File(const std::u16string& text) {
  return "\xEF\xBB\xBF" + FileWithText(testing::Utf8(text));
}

struct BrokenCase {
  const char* name;
  std::string read;
  std::u16string text;
};

void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

class Cp932BrokenTest : public StoreDirTest, public ::testing::WithParamInterface<BrokenCase> {};

// A broken sequence costs one U+FFFD and nothing else; the note, no longer fitting code page 932,
// is then written as UTF-8.
TEST_P(Cp932BrokenTest, ReplacesOnlyTheBrokenByte) {
  const BrokenCase& c = GetParam();
  WriteBytes(PathOf(), FileWithText(c.read));
  const NoteState state = ReadNoteFile(PathOf());
  EXPECT_EQ(state.Text, c.text) << ::testing::PrintToString(state.Text);

  WriteNoteFile(PathOf(), state);
  EXPECT_EQ(Escaped(ReadBytes(PathOf())), Escaped(Utf8File(c.text)));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Cp932BrokenTest,
    ::testing::Values(BrokenCase{"LeadByteBeforeClosingQuote", "abc\x81", u"abc\uFFFD"},
                      BrokenCase{"LeadByteBeforeBlank", "\x81 x", u"\uFFFD x"},
                      BrokenCase{"LeadByteBeforeControlCode", "\x9F\x7F", u"\uFFFD\u007F"},
                      BrokenCase{"LeadByteBeforeByteFD", "\xE0\xFD", u"\uFFFD\uF8F1"},
                      BrokenCase{"LeadByteBeforeLineBreak", "\xFC\r\n", u"\uFFFD\r\n"},
                      BrokenCase{"UnassignedPair", "a\x85\x40z", u"a\uFFFDz"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

TEST(Cp932Test, LeadByteAtEndOfFileIsKept) { EXPECT_EQ(DecodeCp932("x\x81"), u"x\uFFFD"); }

// Every byte and every pair gives the number of code units its shape says, so the converter
// never swallows or adds a character, and no pair reads as one of the rotated control codes.
TEST(Cp932Test, EveryByteAndPairGivesOneCharacterEach) {
  for (int b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (!lead) {
      const std::u16string single = DecodeCp932(std::string(1, char(b)));
      ASSERT_EQ(single.size(), 1) << b;
      continue;
    }
    for (int t = 0; t < 256; ++t) {
      const char pair[] = {char(b), char(t)};
      const std::u16string text = DecodeCp932(std::string_view(pair, 2));
      const bool trail = t >= 0x40 && t <= 0xFC && t != 0x7F;
      ASSERT_EQ(text.size(), trail ? 1 : 2) << b << " " << t;
      if (trail) {
        const char16_t c = text[0];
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
      const std::u16string text = DecodeCp932(std::string_view(bytes, 2));
      if (Contains(text, u'\uFFFD')) continue;
      std::string encoded;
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
    const std::u16string text(1, char16_t(c));
    std::string encoded;
    if (!AppendCp932(text, encoded)) {
      EXPECT_TRUE(encoded.empty());
      continue;
    }
    ++held;
    ASSERT_EQ(DecodeCp932(encoded), text) << std::hex << unsigned(c);
  }
  // Exactly the characters that some bytes read as, counted here from the reading side: 196
  // single bytes (the 128 ASCII codes, the 63 half-width katakana 0xA1 to 0xDF and five codes
  // mapped to themselves or the private use area) and 9,206 characters of pairs, 1,880 of them
  // user-defined (lead bytes 0xF0 to 0xF9, 188 trail bytes each); the NEC and IBM rows' codes
  // that repeat a character count once.
  std::set<char16_t> read;
  for (int b = 0; b < 256; ++b) {
    for (int t = 0; t < 256; ++t) {
      const char pair[] = {char(b), char(t)};
      const std::u16string text = DecodeCp932(std::string_view(pair, 2));
      if (text.size() == 1 && text[0] != u'\uFFFD') read.insert(text[0]);
      if (text.size() == 2 && t == 0 && text[0] != u'\uFFFD') read.insert(text[0]);
    }
  }
  EXPECT_EQ(std::size_t(held), read.size());
  EXPECT_EQ(held, 9402);
}

struct PublishedCode {
  const char* bytes;
  char16_t character;
  bool written;  // the code Windows writes for the character, where several read as it
};

// A few codes as the published code page 932 table has them (looked up in Python's cp932
// codec, which is made from Microsoft's table, and in Windows' choices among duplicate codes),
// not from the converter the tables are made from: kana, kanji, the full-width forms where
// Microsoft's table departs from JIS, the NEC row 13, the NEC-selected IBM rows, the IBM rows
// and the user-defined area's ends.
class Cp932PublishedTest : public ::testing::TestWithParam<PublishedCode> {};

TEST_P(Cp932PublishedTest, ReadsAndWritesAsThePublishedTable) {
  const PublishedCode& c = GetParam();
  EXPECT_EQ(DecodeCp932(c.bytes), std::u16string(1, c.character));
  std::string encoded;
  ASSERT_TRUE(AppendCp932(std::u16string(1, c.character), encoded));
  if (c.written) EXPECT_EQ(encoded, c.bytes);
  else EXPECT_NE(encoded, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Cp932PublishedTest,
    ::testing::Values(PublishedCode{"\x5C", u'\u005C', true},
                      PublishedCode{"\x7E", u'\u007E', true},
                      PublishedCode{"\xA1", u'\uFF61', true},
                      PublishedCode{"\xDF", u'\uFF9F', true},
                      PublishedCode{"\x82\xA0", u'\u3042', true},
                      PublishedCode{"\x88\x9F", u'\u4E9C', true},
                      PublishedCode{"\x81\x5F", u'\uFF3C', true},
                      PublishedCode{"\x81\x60", u'\uFF5E', true},
                      PublishedCode{"\x81\x61", u'\u2225', true},
                      PublishedCode{"\x81\x7C", u'\uFF0D', true},
                      PublishedCode{"\x81\xCA", u'\uFFE2', true},
                      PublishedCode{"\x81\xE0", u'\u2252', true},
                      PublishedCode{"\x81\xE6", u'\u2235', true},
                      // NEC row 13
                      PublishedCode{"\x87\x40", u'\u2460', true},
                      PublishedCode{"\x87\x54", u'\u2160', true},
                      PublishedCode{"\x87\x82", u'\u2116', true},
                      PublishedCode{"\x87\x9A", u'\u2235', false},
                      // NEC-selected IBM extensions, read but not written
                      PublishedCode{"\xED\x40", u'\u7E8A', false},
                      PublishedCode{"\xEE\xEF", u'\u2170', false},
                      PublishedCode{"\xEE\xF9", u'\uFFE2', false},
                      // IBM extensions
                      PublishedCode{"\xFA\x40", u'\u2170', true},
                      PublishedCode{"\xFA\x54", u'\uFFE2', false},
                      PublishedCode{"\xFA\x5C", u'\u7E8A', true},
                      PublishedCode{"\xFC\x4B", u'\u9ED1', true},
                      // the user-defined area
                      PublishedCode{"\xF0\x40", u'\uE000', true},
                      PublishedCode{"\xF9\xFC", u'\uE757', true}));

#ifdef VOKIL_STORE_TESTS_QT

// Where ICU's table is Microsoft's (all but the bytes mapped by hand), reading agrees with the
// converter, and writing picks the code the converter's encoder picks for a character with two.
TEST(Cp932Test, AgreesWithTheConverterWhereItsTableIsMicrosofts) {
  QStringDecoder decoder("windows-31j", QStringDecoder::Flag::Stateless);
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC && (lead <= 0x9F || lead >= 0xE0); ++trail) {
      const char pair[] = {char(lead), char(trail)};
      if (trail == 0x7F) continue;
      const QString expected = decoder.decode(QByteArrayView(pair, 2));
      ASSERT_EQ(DecodeCp932(std::string_view(pair, 2)), expected.toStdU16String())
          << lead << " " << trail;
    }
  }
  for (char32_t c = 0x81; c < 0x10000; ++c) {
    if ((c >= 0xD800 && c < 0xE000) || (c >= 0xF8F0 && c <= 0xF8F3)) continue;
    const std::u16string text(1, char16_t(c));
    QStringEncoder encoder("windows-31j", QStringEncoder::Flag::Stateless);
    const std::string expected = QByteArray(encoder.encode(QStringView(text))).toStdString();
    if (encoder.hasError() || DecodeCp932(expected) != text) continue;
    std::string encoded;
    ASSERT_TRUE(AppendCp932(text, encoded)) << std::hex << unsigned(c);
    ASSERT_EQ(encoded, expected) << std::hex << unsigned(c);
  }
}

#endif  // VOKIL_STORE_TESTS_QT

#ifdef _WIN32

// The system's own code page 932, where its table is Microsoft's: every pair reads as Windows
// reads it (the single bytes Windows maps to no character are the store's own), and every
// character the store writes, Windows writes with the same bytes. Compared without best-fit
// mappings, so that Windows says when it has no code for a character.
TEST(Cp932Test, AgreesWithWindowsCodePage932) {
  int pairs = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const char pair[] = {char(lead), char(trail)};
      wchar_t wide[4] = {};
      const int size = ::MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, pair, 2, wide, 4);
      if (size != 1) {  // unassigned in Windows' table: the store marks it undecodable
        EXPECT_EQ(DecodeCp932(std::string_view(pair, 2)), u"\uFFFD") << lead << " " << trail;
        continue;
      }
      ++pairs;
      ASSERT_EQ(DecodeCp932(std::string_view(pair, 2)), std::u16string(1, char16_t(wide[0])))
          << lead << " " << trail;
    }
  }
  EXPECT_GT(pairs, 9000);
  for (char32_t c = 0x01; c < 0x10000; ++c) {
    if ((c >= 0xD800 && c < 0xE000) || (c >= 0xF8F0 && c <= 0xF8F3) || c == 0x80) continue;
    const std::u16string text(1, char16_t(c));
    std::string encoded;
    if (!AppendCp932(text, encoded)) continue;
    const wchar_t wide = wchar_t(c);
    char bytes[4] = {};
    BOOL defaulted = FALSE;
    const int size =
        ::WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, 4, nullptr, &defaulted);
    ASSERT_FALSE(defaulted) << std::hex << unsigned(c);
    ASSERT_EQ(encoded, std::string(bytes, std::size_t(std::max(size, 0))))
        << std::hex << unsigned(c);
  }
}

#endif  // _WIN32

TEST(Cp932Test, CharactersOutsideTheCodePageAreRefused) {
  using Text = std::u16string;
  for (const Text& text : {Text(u"\U0001F600"), Text(u"\u301C") /* wave dash */,
                           Text(u"\u2212") /* minus */, Text(u"\u00A5") /* yen */, Text(u"\u203E"),
                           Text(u"\u8FD9") /* 这 */, Text(u"\uD55C") /* 한 */, Text(u"\uFFFD"),
                           Text(u"\uF86F"), Text(1, char16_t(0xD800)) /* lone surrogate */}) {
    std::string out = "kept";
    EXPECT_FALSE(AppendCp932(u"abc" + text + u"xyz", out)) << ::testing::PrintToString(text);
    EXPECT_EQ(out, "kept");
  }
}

// A long text, with bytes mapped by hand here and there, converts whole both ways.
TEST(Cp932Test, LongTextsConvertWhole) {
  const std::size_t count = (std::size_t{1} << 20) + 3;
  std::string bytes = "a";
  std::u16string text = u"a";
  for (std::size_t i = 0; i < count; ++i) {
    bytes += "\x93\xFA";
    text += u'日';
    if (i % 300000 == 7) {
      bytes += "\x7F\xB1";
      text += u"\u007Fｱ";
    }
  }
  EXPECT_TRUE(DecodeCp932(bytes) == text);
  std::string encoded;
  ASSERT_TRUE(AppendCp932(text, encoded));
  EXPECT_TRUE(encoded == bytes);

  text += u"\U0001F600";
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
std::u16string ReferenceDecode(std::string_view bytes) {
  std::u16string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const bool pair = IsLeadByte(b) && i + 1 < bytes.size() &&
                      IsTrailByte(static_cast<unsigned char>(bytes[i + 1]));
    text += DecodeCp932(bytes.substr(i, pair ? 2 : 1));
    i += pair;
  }
  return text;
}

// Writes each code unit alone; fails, writing nothing, when one fails.
bool ReferenceEncode(std::u16string_view text, std::string& out) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!AppendCp932(text.substr(i, 1), bytes)) return false;
  }
  out += bytes;
  return true;
}

struct LongCase {
  std::string name;
  std::string bytes;
};

std::string Ascii(int count) {
  std::string run;
  for (int i = 0; i < count; ++i) run += char('a' + i % 26);
  return run;
}

// Padding that keeps a case past two blocks, so that what it tests is read by blocks rather than
// a byte at a time; mixed, so that it leaves no run of ASCII either.
const std::string kPad = "\x93\xFA" + Ascii(3) + "\xB1\x82\xA0\r\n" + Ascii(5) + "\x8C\xEA";

std::string Padded(const std::string& before, const std::string& what) {
  std::string bytes = before + what;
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
    for (const std::string& after : {std::string("\xFA"), std::string("\x81"), std::string("\x7F"),
                                     std::string(" "), std::string("\xFD")}) {
      const std::string what = where + "Before" + std::to_string((unsigned char)after[0]);
      cases.push_back({"LeadAt" + what, Padded(Ascii(at) + "\x93", after)});
      cases.push_back({"PairEndingAt" + what, Padded(Ascii(at - 1) + "\x81\x93", after)});
    }
    cases.push_back({"LeadLastAt" + where, Ascii(at) + "\x93"});
    cases.push_back({"PaddingCutAt" + where + "ThenE0", Padded("", "").substr(0, at) + "\xE0"});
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
           Padded(Ascii(shift), std::string(run, '\x81') + "\x40" + std::string(run, '\xE5'))});
    }
  }
  // Random bytes of every kind: ASCII, lead bytes, trail bytes, bytes that are neither.
  static const char kKinds[] =
      "a \r\n\x1A\x7F\x80\xA0\xB1\xDF\xFD\xFF\x40\x7E\xFC\x81\x9F\xE0\xEA\x93\x82";
  Bytes random{0x2545F4914F6CDD1Dull};
  for (int k = 0; k < 400; ++k) {
    std::string bytes;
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
  std::string kanji;
  while (kanji.size() < 12195) kanji += "\x93\xFA\x96\x7B" "12";  // 4 code units in 6 bytes
  for (int run = 0; run <= 130; run += 2) {
    cases.push_back(
        {"BrokenPairAfter" + std::to_string(run), kanji + Ascii(run) + "\x81\x7F" + kanji});
  }
  cases.push_back({"NoBrokenPair", kanji + kanji});
  for (const LongCase& c : cases) {
    for (int offset = 0; offset < 16; ++offset) {
      const std::string buffer = std::string(offset, 'x') + c.bytes;
      const std::string_view bytes = std::string_view(buffer).substr(offset);
      const std::u16string expected = ReferenceDecode(bytes);
      bool replaced = false;
      ASSERT_EQ(internal::DecodeCp932(bytes, &replaced), expected)
          << c.name << " offset " << offset;
      ASSERT_EQ(replaced, Contains(expected, u'\uFFFD')) << c.name << " offset " << offset;
    }
  }
}

std::vector<std::pair<std::string, std::u16string>> EncodeCases() {
  std::vector<std::pair<std::string, std::u16string>> cases;
  auto ascii = [](int count) {
    const std::string run = Ascii(count);
    return std::u16string(run.begin(), run.end());
  };
  for (int run = 0; run <= 40; ++run) {
    for (int shift = 0; shift < 8; ++shift) {
      const std::u16string name = ascii(shift) + ascii(run);
      cases.push_back({"AsciiRun" + std::to_string(run) + "At" + std::to_string(shift),
                       name + u"日" + ascii(run) + u"ｱ\u007F\r\n" + ascii(run % 9) + u"語"});
      // A character code page 932 cannot hold, anywhere in or after a run of ASCII.
      cases.push_back({"UnheldAfterAscii" + std::to_string(run) + "At" + std::to_string(shift),
                       name + u"\U0001F600" + ascii(20)});
      cases.push_back({"UnheldWaveDash" + std::to_string(run) + "At" + std::to_string(shift),
                       name + u"あい\u301C" + ascii(run)});
    }
  }
  Bytes random{0x9E3779B97F4A7C15ull};
  static const char16_t kUnits[] =
      u"aZ0 \r\n\u007F\u0080\uF8F0\uF8F3ｱﾟあ日語漢字\u2460\uFF5E\uE000\u7E8A";
  for (int k = 0; k < 200; ++k) {
    std::u16string text;
    const unsigned size = 1 + random.Next(200);
    for (unsigned i = 0; i < size; ++i) {
      text += random.Next(2) ? char16_t('a' + random.Next(26))
                             : kUnits[random.Next(sizeof kUnits / sizeof kUnits[0] - 1)];
    }
    if (k % 10 == 9) text.insert(random.Next(unsigned(text.size())), 1, u'\u2212');  // unheld
    cases.push_back({"Random" + std::to_string(k), text});
  }
  // A double quote at every place of the eight code units written together, among ASCII,
  // kanji, and both; and runs of quotes.
  for (int at = 0; at < 24; ++at) {
    for (const std::u16string& around :
         {ascii(40), std::u16string(u"日本語の付箋紙と電話番号の一覧表"),
          std::u16string(u"日a本b語c")}) {
      std::u16string text = around + around + around + around;
      text.insert(std::size_t(at), 1, u'"');
      cases.push_back({"QuoteAt" + std::to_string(at), text});
      cases.push_back({"QuotesFrom" + std::to_string(at),
                       text.substr(0, std::size_t(at)) + u"\"\"\"x\"" + text});
    }
  }
  return cases;
}

// The text with each double quote doubled, as the data file holds it.
std::u16string DoubledQuotes(std::u16string_view text) {
  std::u16string doubled;
  for (const char16_t c : text) {
    doubled += c;
    if (c == u'"') doubled += c;
  }
  return doubled;
}

// Every case written from each of 8 starting addresses, after bytes already in the output.
TEST(Cp932LongTest, WritesAsOneCharacterAtATime) {
  for (const auto& [name, text] : EncodeCases()) {
    for (int offset = 0; offset < 8; ++offset) {
      const std::u16string buffer = std::u16string(offset, u'x') + text;
      const std::u16string_view view = std::u16string_view(buffer).substr(offset);
      std::string expected = "kept", written = "kept";
      const bool held = ReferenceEncode(view, expected);
      ASSERT_EQ(AppendCp932(view, written), held) << name << " offset " << offset;
      ASSERT_EQ(Escaped(written), Escaped(expected)) << name << " offset " << offset;
      // Quotes doubled as the text is written, as if doubled before.
      std::string quoted = "kept", quotedExpected = "kept";
      ASSERT_EQ(ReferenceEncode(DoubledQuotes(view), quotedExpected), held) << name;
      ASSERT_EQ(AppendCp932(view, quoted, true), held) << name << " offset " << offset;
      ASSERT_EQ(Escaped(quoted), Escaped(quotedExpected)) << name << " offset " << offset;
    }
  }
}

}  // namespace
}  // namespace vokil
