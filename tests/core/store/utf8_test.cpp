// The store's own UTF-8 converters give what Qt's gave before them, byte for byte: the same
// U+FFFD for each broken sequence, a leading U+FEFF kept as text, and '?' for a lone surrogate.
// Checked against Qt itself, so only where Qt is.
#include "core/store/utf8.h"

#include <gtest/gtest.h>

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
  for (const std::string& path : {std::string("/tmp/メモ/vokil.dat"), std::string("/tmp/\x93\xFA/x"),
                                  std::string("/a\xC3/b\xE3\x81/c\xFF")}) {
    EXPECT_EQ(Q(DisplayPath(path)), QFile::decodeName(Q(path))) << Escaped(Q(path));
  }
}

}  // namespace
}  // namespace vokil

#endif  // VOKIL_STORE_TESTS_QT
