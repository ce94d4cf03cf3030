// Reading the note's text (record 3) whole: the form the note writes, read exactly, and the other
// forms a file may hold (quotes not doubled, words after the closing quote, no quotes at all, a
// quote that never closes), read as far as the file goes and reported as such.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/store/note_file.h"
#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

using testing::Escaped;
using testing::StoreDirTest;
using testing::Utf8;

// How a case's file is spelled: its encoding (with the Japanese word's bytes in it) and its line
// ends. The word's bytes are written out here, apart from the store's converters.
struct Spelling {
  const char* name;
  const char* mark;      // at the start of the file
  const char* word;      // 日本語 in the file's encoding
  const char* line_end;  // what each "\n" of a case becomes
  NoteEncoding encoding;
};

constexpr Spelling kSpellings[] = {
    {"Cp932CrLf", "", "\x93\xFA\x96\x7B\x8C\xEA", "\r\n", NoteEncoding::Cp932},
    {"Cp932Lf", "", "\x93\xFA\x96\x7B\x8C\xEA", "\n", NoteEncoding::Cp932},
    {"Cp932Cr", "", "\x93\xFA\x96\x7B\x8C\xEA", "\r", NoteEncoding::Cp932},
    {"Utf8CrLf", "\xEF\xBB\xBF", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\r\n",
     NoteEncoding::Utf8},
    {"Utf8Lf", "\xEF\xBB\xBF", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\n", NoteEncoding::Utf8},
};

// A case's record 3 and the text read from it, "@" standing for 日本語 and "\n" for a line end.
struct TextCase {
  const char* name;
  const char* record;
  const char16_t* text;
  bool irregular;
  bool unfinished;
};

constexpr TextCase kCases[] = {
    // The form the note writes: read as it always was.
    {"Regular", "\"@ said \"\"hi\"\",\nline 2\"\n", u"@ said \"hi\",\nline 2", false, false},
    {"RegularEmpty", "\"\"\n", u"", false, false},
    {"RegularWithoutLastLineEnd", "\"@\"", u"@", false, false},
    {"RegularThenBlankLines", "\"@\" \t\n\n \n", u"@", false, false},
    {"RegularEndingInALineBreak", "\"@\n\"\n", u"@\n", false, false},
    {"RegularOnlyQuotes", "\"\"\"\"\"\"\n", u"\"\"", false, false},
    // Quotes inside the text as the original program wrote them, not doubled: the text runs to
    // the last quote of the file, its quotes as they stand.
    {"UndoubledQuotes", "\"He said \"hi\" to @.\nSecond line.\"\n",
     u"He said \"hi\" to @.\nSecond line.", true, false},
    {"UndoubledQuoteEndsTheText", "\"say \"hi\" ok\"\n", u"say \"hi\" ok", true, false},
    {"UndoubledAndDoubledQuotesAsTheyStand", "\"a \"\"b\"\" \"c\" @\"\n", u"a \"\"b\"\" \"c\" @",
     true, false},
    {"UndoubledQuoteAtTheStart", "\"\"@\" is a word\"\n", u"\"@\" is a word", true, false},
    {"WordsAfterTheLastQuoteIgnored", "\"x\"\n1e99,zz,\" @\n", u"x\"\n1e99,zz,", true, false},
    // Words after the closing quote that hold no quote: the text is the quoted one.
    {"WordsAfterClosingQuote", "\"@\" junk, more\nnext line\n", u"@", true, false},
    {"WordsAfterClosingQuoteKeepDoubling", "\"say \"\"@\"\"\" end\n", u"say \"@\"", true, false},
    // One character right after the closing quote, not a blank or a line end: it is looked at,
    // never stepped over, so the file is not in the note's form and a quote there counts.
    {"LetterRightAfterClosingQuote", "\"@\"x\n", u"@", true, false},
    {"LetterRightAfterClosingQuoteAtTheEnd", "\"@\"x", u"@", true, false},
    {"CommaRightAfterClosingQuote", "\"@\",\n", u"@", true, false},
    {"WordRightAfterClosingQuote", "\"x\"@\n", u"x", true, false},
    {"QuoteAfterOneLetter", "\"a\"b\"\n", u"a\"b", true, false},
    {"QuoteAfterOneLetterThenMore", "\"a\"@\"c\n", u"a\"@", true, false},
    {"LetterRightAfterDoubledQuotes", "\"a\"\"b\"x\n", u"a\"b", true, false},
    {"QuoteAfterALetterAfterDoubledQuotes", "\"a\"\"\"b\"\n", u"a\"\"\"b", true, false},
    // No quotes around the text: it runs to the end of the file, less its last line end.
    {"UnquotedWithComma", "bare text, with comma @\nmore\n", u"bare text, with comma @\nmore", true,
     false},
    {"UnquotedOverLines", "@\nmore", u"@\nmore", true, false},
    {"UnquotedEndingInTwoLineEnds", "@\n\n", u"@\n", true, false},
    {"BlankLineBeforeQuotedText", "\n\"lost\"\n", u"\n\"lost\"", true, false},
    {"UnquotedOneLine", "@ plain  \n", u"@ plain  ", false, false},
    {"UnquotedOneLineWithoutLineEnd", "@ plain", u"@ plain", false, false},
    {"UnquotedEmpty", "\n", u"", false, false},
    // A quote that opens and never closes: everything after it, less the file's last line end.
    {"Unfinished", "\"abc\ndef, @\n", u"abc\ndef, @", true, true},
    {"UnfinishedWithoutLineEnd", "\"abc\n@", u"abc\n@", true, true},
    {"UnfinishedWithDoubledQuotes", "\"say \"\"@\"\"\nmore", u"say \"@\"\nmore", true, true},
    {"UnfinishedAtItsQuote", "\"", u"", true, true},
    {"UnfinishedEmpty", "\"\n", u"", true, true},
};

// What `pattern` stands for in `spelling`: "@" the word, "\n" the line end.
template <typename Char>
std::basic_string<Char> Spelled(std::basic_string_view<Char> pattern,
                                std::basic_string_view<Char> word,
                                std::basic_string_view<Char> line_end) {
  std::basic_string<Char> out;
  for (const Char c : pattern) {
    if (c == Char('@')) {
      out += word;
    } else if (c == Char('\n')) {
      out += line_end;
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string Wide(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

struct SpelledCase {
  TextCase text;
  Spelling spelling;
};

void PrintTo(const SpelledCase& c, std::ostream* out) {
  *out << c.text.name << " in " << c.spelling.name;
}

std::vector<SpelledCase> AllSpellings() {
  std::vector<SpelledCase> cases;
  for (const TextCase& text : kCases) {
    for (const Spelling& spelling : kSpellings) cases.push_back({text, spelling});
  }
  return cases;
}

class ReadTextRecordTest : public StoreDirTest,
                           public ::testing::WithParamInterface<SpelledCase> {};

TEST_P(ReadTextRecordTest, ReadsTheRecordWholeAndSaysWhetherItWasTheNotesOwnForm) {
  const TextCase& c = GetParam().text;
  const Spelling& spelling = GetParam().spelling;
  const std::string line_end = spelling.line_end;
  const std::string bytes =
      spelling.mark +
      Spelled<char>("12,0,0,0\n1,2,3,4\n" + std::string(c.record), spelling.word, line_end);
  WriteBytes(PathOf(), bytes);
  NoteFileReading reading;
  reading.irregular = !c.irregular;  // a read must set every field
  reading.unfinished = !c.unfinished;
  const NoteState state = ReadNoteFile(PathOf(), &reading);
  const std::u16string expected = Spelled<char16_t>(c.text, u"日本語", Wide(line_end));
  EXPECT_EQ(Utf8(state.Text), Utf8(expected)) << Escaped(bytes);
  EXPECT_EQ(reading.irregular, c.irregular) << Escaped(bytes);
  EXPECT_EQ(reading.unfinished, c.unfinished) << Escaped(bytes);
  EXPECT_EQ(reading.encoding, spelling.encoding) << Escaped(bytes);
  EXPECT_FALSE(reading.undecodable) << Escaped(bytes);
  EXPECT_EQ(state.Left, 4);  // the numbers before the text are read as ever
}

INSTANTIATE_TEST_SUITE_P(Records, ReadTextRecordTest, ::testing::ValuesIn(AllSpellings()),
                         [](const ::testing::TestParamInfo<SpelledCase>& info) {
                           return std::string(info.param.text.name) + "_" +
                                  info.param.spelling.name;
                         });

class WrittenTextTest : public StoreDirTest,
                        public ::testing::WithParamInterface<std::u16string> {};

// Whatever the note holds, the file a save makes is in the note's own form: it reads back the
// same and is neither irregular nor unfinished, so that no copy is kept of the note's own files.
TEST_P(WrittenTextTest, ReadsBackInTheNotesOwnForm) {
  for (const NoteEncoding encoding : {NoteEncoding::Cp932, NoteEncoding::Utf8}) {
    NoteState state;
    state.Text = GetParam();
    WriteNoteFile(PathOf(), state, encoding);
    NoteFileReading reading;
    reading.irregular = reading.unfinished = true;
    EXPECT_EQ(ReadNoteFile(PathOf(), &reading), state) << Escaped(ReadBytes(PathOf()));
    EXPECT_FALSE(reading.irregular) << Escaped(ReadBytes(PathOf()));
    EXPECT_FALSE(reading.unfinished) << Escaped(ReadBytes(PathOf()));
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, WrittenTextTest,
                         ::testing::Values(u"", u"\"", u"\"\"", u"say \"hi\" \u65E5", u"\"x\" y, z",
                                           u"ends in a line\r\n", u"\r\n\r\n", u"a,b\nc\rd",
                                           u"\"\r\n\"", u"\U0001F600 \"\""));

}  // namespace
}  // namespace vokil
