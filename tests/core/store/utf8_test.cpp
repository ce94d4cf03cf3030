// The store's own UTF-8 converters give what Qt's gave before them, byte for byte: the same
// U+FFFD for each broken sequence, a leading U+FEFF kept as text, and '?' for a lone surrogate.
// Checked against Qt itself where Qt is; the fast paths of long texts against the same converters
// on short texts, everywhere.
#include "core/store/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/core/store/store_test_support.h"

#ifdef VOKIL_STORE_TESTS_QT

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/store/note_file.h"
#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

using internal::DecodeUtf8;
using internal::EncodeUtf8;

QByteArray Q(std::string_view bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }
// Every code unit as it is: QString::fromUtf16 would take a leading U+FEFF for a byte order mark.
QString Q(std::u16string_view text) { return QStringView(text).toString(); }
std::string Escaped(const QByteArray& bytes) {
  return testing::Escaped(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QString QtDecode(const std::string& bytes) {
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                  QStringConverter::Flag::ConvertInitialBom);
  return utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

// Sequences at the edges of UTF-8's rules, each alone, after ASCII and before it.
const std::vector<std::string> kEdges = {
    "",
    "\xEF\xBB\xBF" "BOM kept",
    "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF",
    "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF",
    "\xED\xA0\x80", "\xED\xBF\xBF", "\xED\x9F\xBF",
    "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFE", "\xFF",
    "\x80", "\xBF", "\x80\x80\x80",
    "\xC2", "\xE3\x81", "\xF0\x9F\x98", "\xE3\x41", "\xF0\x9F\x41\x41", "\xE3\x81\xC2\x80",
    "\xE3\x81\x82\xE3\x81", "\x93\xFA\x96\x7B",
};

TEST(Utf8Test, DecodesEdgesAsQtDid) {
  for (const std::string& edge : kEdges) {
    for (const std::string& bytes : {edge, "abcdefghij" + edge, edge + "abcdefghij"}) {
      EXPECT_EQ(Q(DecodeUtf8(bytes)), QtDecode(bytes)) << Escaped(Q(bytes));
    }
  }
}

// Random bytes drawn mostly from those that begin or continue a sequence, so that nearly every
// way of breaking one comes up.
TEST(Utf8Test, DecodesRandomBytesAsQtDid) {
  std::mt19937 random(932);
  const std::uint8_t kBytes[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                 0xC2, 0xDF, 0xE0, 0xE3, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(random() % 24, '\0');
    for (char& b : bytes) b = char(kBytes[random() % sizeof kBytes]);
    ASSERT_EQ(Q(DecodeUtf8(bytes)), QtDecode(bytes)) << Escaped(Q(bytes));
  }
}

TEST(Utf8Test, EncodesAsQtDid) {
  const std::vector<std::u16string> texts = {
      u"", u"abc", u"\u00E9\u07FF\u0800\uFFFF", u"\uFEFFメモ", u"\U0001F600\U0010FFFF",
      u"\xD800", u"a\xDC00z", u"\xDBFF", u"\xD83D\xD83D\xDE00", u"\xDE00\xD83D", u"\r\n\"",
  };
  for (const std::u16string& text : texts) {
    EXPECT_EQ(Q(EncodeUtf8(text)), Q(text).toUtf8()) << Q(text).toStdString();
  }
}

// Paths are shown as the file dialogs and Qt's own messages showed them.
TEST(Utf8Test, ShowsPathsAsQtDid) {
  for (const std::string& path :
       {std::string("/tmp/メモ/vokil.dat"), std::string("/tmp/\x93\xFA/x"),
        std::string("/a\xC3/b\xE3\x81/c\xFF")}) {
    EXPECT_EQ(Q(DisplayPath(path)), QFile::decodeName(Q(path))) << Escaped(Q(path));
  }
}

}  // namespace
}  // namespace vokil

#endif  // VOKIL_STORE_TESTS_QT

// The fast paths of long texts against the same converters on short ones, in standard C++
// alone, so wherever the tests run.
namespace vokil {
namespace {

using internal::DecodeUtf8;
using internal::EncodeUtf8;

// Well-formed sequences of each length and the ways of breaking one, for the long texts.
const std::vector<std::string> kLongEdges = {
    "", "\xC2\x80", "\xE0\xA0\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF",
    "\xC0\x80", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xED\x9F\xBF", "\xF4\x90\x80\x80",
    "\xF0\x8F\xBF\xBF",
    "\xFF", "\x80\x80\x80", "\xC2", "\xE3\x81", "\xF0\x9F\x98", "\xE3\x41",
    "\xF0\x9F\x41\x41", "\x93\xFA\x96\x7B",
};

// A text read a character at a time: pieces cut before each byte that is no continuation byte
// (a character begins at no other byte), each read alone by the reader's own path for the last
// few bytes.
std::u16string ReadPieceByPiece(std::string_view bytes) {
  std::u16string text;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t end = i + 1;
    while (end < bytes.size() && (std::uint8_t(bytes[end]) & 0xC0) == 0x80) ++end;
    text += DecodeUtf8(bytes.substr(i, end - i));
    i = end;
  }
  return text;
}

// Long texts are read 16 bytes a step into parts of 8192 code units: every edge at every place
// around a step and around the end of the first part reads as it does alone, and the reader
// says whether a byte was malformed (then the text it gave does not write back as the bytes).
TEST(Utf8Test, ReadsLongTextsAsPieces) {
  std::string kanji;
  while (kanji.size() < 3 * 8130) kanji += "\xE6\x97\xA5";  // 8130 code units
  const std::u16string kanjiText(8130, u'\u65E5');
  for (const std::string& edge : kLongEdges) {
    for (int run = 0; run <= 140; run += 3) {
      const std::string after =
          std::string(std::size_t(run), 'a') + edge + "\xE8\xAA\x9E" + edge + kanji.substr(0, 90);
      const std::u16string expected = kanjiText + ReadPieceByPiece(after);
      for (std::size_t offset = 0; offset < 4; ++offset) {
        const std::string buffer = std::string(offset, 'x') + kanji + after;
        const std::string_view view = std::string_view(buffer).substr(offset);
        bool malformed = false;
        const std::u16string text = DecodeUtf8(view, &malformed);
        ASSERT_EQ(text, expected) << testing::Escaped(edge) << " after " << run;
        ASSERT_EQ(malformed, EncodeUtf8(text) != view) << testing::Escaped(edge);
      }
    }
  }
}

// Long texts are written 8 code units a step into parts of 16384 bytes: each kind of character
// at every place around a step and around the end of the first part is written as it is alone,
// and with quotes doubled, as a text whose quotes were doubled before.
TEST(Utf8Test, WritesLongTextsAsCharacters) {
  const std::u16string kinds[] = {u"a",  u"\"", u"\u00E9",     u"\u65E5", u"\U0001F600",
                                  u"\xD800", u"\xDC00", u"\xDBFF\xDBFF", u"\uFFFF"};
  std::u16string kanji;
  while (kanji.size() < 5440) kanji += u"\u65E5\u672C";  // 16320 bytes
  for (const std::u16string& kind : kinds) {
    for (int run = 0; run <= 40; ++run) {
      const std::u16string text = kanji + std::u16string(std::size_t(run), u'a') + kind +
                                  u"\u8A9E" + kind + kind + kanji.substr(0, 30);
      for (const bool doubleQuotes : {false, true}) {
        std::string expected = "kept";
        for (std::size_t i = 0; i < text.size(); ++i) {
          const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
          expected += EncodeUtf8(text.substr(i, pair ? 2 : 1));
          if (doubleQuotes && text[i] == u'"') expected += '"';
          i += pair;
        }
        std::string written = "kept";
        internal::AppendUtf8(text, written, doubleQuotes);
        ASSERT_EQ(written, expected) << "kind " << (&kind - kinds) << " after " << run;
      }
    }
  }
}

}  // namespace
}  // namespace vokil
