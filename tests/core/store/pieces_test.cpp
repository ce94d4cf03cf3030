// Saving a text that is handed over in pieces, as the window hands over a large note: the file's
// bytes do not depend on where the pieces or the save's blocks break the text, the choice of
// UTF-8 is made over the whole text even when it comes after the first blocks went out, and a
// save that fails half-way leaves the old file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/cp932.h"
#include "core/store/note_file.h"
#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

using testing::Escaped;
using testing::StoreDirTest;
using testing::Utf8;

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kNumbers = "12,0,0,0\r\n6810,4500,1455,2280\r\n\"";

NoteState Values() {
  NoteState values;
  values.Width = 6810;
  values.Height = 4500;
  values.Top = 1455;
  values.Left = 2280;
  return values;
}

// `line` again and again up to about `units` code units.
std::u16string Repeated(std::u16string_view line, std::size_t units) {
  std::u16string text;
  text.reserve(units + line.size());
  while (text.size() < units) text += line;
  return text;
}

std::u16string DoubledQuotes(std::u16string_view text) {
  std::u16string out;
  for (const char16_t unit : text) {
    out += unit;
    if (unit == u'"') out += u'"';
  }
  return out;
}

// The file the text makes, built from the converters alone, apart from how a save cuts the text.
std::string ExpectedFile(std::u16string_view text, NoteEncoding encoding) {
  const std::string end = "\"\r\n";
  if (encoding == NoteEncoding::Utf8) {
    return std::string(kBom) + std::string(kNumbers) + Utf8(DoubledQuotes(text)) + end;
  }
  std::string file(kNumbers);
  EXPECT_TRUE(internal::AppendCp932(text, file, true));
  return file + end;
}

// Hands `text` over in pieces of `size` units (0: whole), with no regard for characters.
TextPieces InPieces(std::u16string_view text, std::size_t size) {
  return [text, size](const std::function<void(std::u16string_view)>& take) {
    if (size == 0) return take(text);
    for (std::size_t at = 0; at < text.size(); at += size) take(text.substr(at, size));
  };
}

struct PiecesCase {
  const char* name;
  std::u16string text;
  NoteEncoding written;  // what the file must be in, asked for code page 932
};

void PrintTo(const PiecesCase& c, std::ostream* out) { *out << c.name; }

class PiecesTest : public StoreDirTest, public ::testing::WithParamInterface<PiecesCase> {};

TEST_P(PiecesTest, FileIsTheSameHoweverTheTextIsCut) {
  const PiecesCase& c = GetParam();
  const std::string expected = ExpectedFile(c.text, c.written);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{40000},
                                 std::size_t{131073}}) {
    if (size == 1 && c.text.size() > 100000) continue;  // a million calls say nothing more
    SCOPED_TRACE("pieces of " + std::to_string(size) + " units");
    WriteNoteFile(PathOf(), Values(), InPieces(c.text, size), NoteEncoding::Cp932);
    const std::string written = ReadBytes(PathOf());
    ASSERT_EQ(written.size(), expected.size());
    ASSERT_TRUE(written == expected) << Escaped(written.substr(0, 200));
  }
  NoteFileReading reading;
  EXPECT_TRUE(ReadNoteFile(PathOf(), &reading).Text == c.text);
  EXPECT_EQ(reading.encoding, c.written);
}

// Larger than a block of the save, so that the text goes out in several.
constexpr std::size_t kLarge = 700000;

INSTANTIATE_TEST_SUITE_P(
    Texts, PiecesTest,
    ::testing::Values(
        PiecesCase{"Japanese", Repeated(u"会議は\"十時\"から、ｶﾀｶﾅもＡＢＣも。\r\n", kLarge),
                   NoteEncoding::Cp932},
        // The code page 932 bytes of 縺ゅ≠ are the UTF-8 bytes of ああ: three bytes a character
        // against two a character, so blocks end inside UTF-8 characters, which must be put
        // together again to find that the whole is UTF-8.
        PiecesCase{"Cp932BytesThatReadAsUtf8", Repeated(u"縺ゅ≠", kLarge), NoteEncoding::Utf8},
        PiecesCase{"Cp932BytesThatReadAsUtf8OneByteShifted", u"a" + Repeated(u"縺ゅ≠", kLarge),
                   NoteEncoding::Utf8},
        PiecesCase{"Cp932BytesThatReadAsUtf8TwoBytesShifted", u"ab" + Repeated(u"縺ゅ≠", kLarge),
                   NoteEncoding::Utf8},
        // The same but for its last two bytes, which begin a character that never ends.
        PiecesCase{"Cp932BytesThatReadAsUtf8ButTheEnd", Repeated(u"縺ゅ≠", kLarge) + u"縺",
                   NoteEncoding::Cp932},
        // What code page 932 cannot hold, after blocks of what it can: the save starts over.
        PiecesCase{"EmojiAfterSeveralBlocks",
                   Repeated(u"日本語の\"メモ\"\r\n", kLarge) + u"\U0001F600" + u"おわり",
                   NoteEncoding::Utf8},
        PiecesCase{"PairAtTheEnd", Repeated(u"日本語\r\n", kLarge) + u"\U0001F600",
                   NoteEncoding::Utf8},
        PiecesCase{"SmallWithPairs", u"a\U0001F600b\U0001F601\"", NoteEncoding::Utf8},
        PiecesCase{"Empty", u"", NoteEncoding::Cp932}),
    [](const ::testing::TestParamInfo<PiecesCase>& info) { return std::string(info.param.name); });

using PiecesFailureTest = StoreDirTest;

// A note whose text cannot be handed over in full (memory ran out half-way) is not saved short.
TEST_F(PiecesFailureTest, TextThatFailsHalfWayLeavesTheOldFile) {
  WriteNoteFile(PathOf(), Values(), InPieces(u"old", 0));
  const std::string old = ReadBytes(PathOf());
  const std::u16string text = Repeated(u"日本語\r\n", kLarge);
  const TextPieces failing = [&](const std::function<void(std::u16string_view)>& take) {
    take(std::u16string_view(text).substr(0, text.size() / 2));
    throw std::bad_alloc();
  };
  EXPECT_THROW(WriteNoteFile(PathOf(), Values(), failing), std::bad_alloc);
  EXPECT_EQ(ReadBytes(PathOf()), old);
  EXPECT_EQ(Entries(), testing::Names({"vokil.dat"}));
}

}  // namespace
}  // namespace vokil
