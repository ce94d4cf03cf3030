// The read in parts (NoteStreamReader) against the read of the whole bytes (ParseNoteBytes): for
// every file and every way of cutting it into parts, either it gives what the whole read gives,
// or it gives up; and it does not give up on a file in the note's own form, which is what makes
// a read fill new memory only once. ReadInParts hands a file over in parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/store/file_system.h"
#include "core/store/note_format.h"
#include "tests/core/store/store_test_support.h"

namespace vokil::internal {
namespace {

using testing::Escaped;

struct StreamCase {
  const char* name;
  std::string file;
  bool taken;  // the note's own form: read in parts, never given up
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

std::string Note(const std::string& text) {
  return "12,0,0,1\r\n6810,4500,1455,2280\r\n\"" + text + "\"\r\n";
}

// Japanese text in code page 932 of about `bytes` bytes, with ASCII runs, doubled quotes, line
// ends and a lead byte before a quote here and there, so that the parts cut it everywhere.
std::string LongCp932Text(std::size_t bytes) {
  const std::string pieces[] = {"\x93\xFA\x96\x7B\x8C\xEA", "plain ascii words ", "\"\"",
                                "\r\n", "\xB1\xB2", "\x82\xA0\x82\xA2\x82\xA4", "0123456789"};
  std::string text;
  for (std::size_t k = 0; text.size() < bytes; k = (k * 7 + 3) % 11) {
    text += pieces[k % std::size(pieces)];
  }
  return text;
}

std::string Repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t k = 0; k < times; ++k) out += piece;
  return out;
}

// What ReadNoteFile would get, read whole: the state and what was learned, or the message.
struct Outcome {
  std::optional<NoteState> state;
  NoteFileReading reading;
  std::string failure;
};

Outcome ReadWhole(const std::string& file) {
  Outcome outcome;
  try {
    outcome.state = ParseNoteBytes(file, "f", &outcome.reading);
  } catch (const NoteFileError& error) {
    outcome.failure = error.what();
  }
  return outcome;
}

std::optional<NoteState> ReadCut(const std::string& file, std::size_t part,
                                 NoteFileReading* reading) {
  NoteStreamReader stream(std::int64_t(file.size()));
  for (std::size_t at = 0; at < file.size(); at += part) {
    if (!stream.Take(std::string_view(file).substr(at, part))) break;
  }
  return stream.Finish(reading);
}

class StreamReadTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamReadTest, GivesWhatTheWholeBytesGiveOrGivesUp) {
  const std::string& file = GetParam().file;
  const Outcome whole = ReadWhole(file);
  for (const std::size_t part : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                 std::size_t{64}, std::size_t{65}, std::size_t{4093},
                                 std::max<std::size_t>(file.size(), 1)}) {
    SCOPED_TRACE("parts of " + std::to_string(part) + " bytes");
    NoteFileReading reading;
    reading.undecodable = !whole.reading.undecodable;
    reading.encoding = whole.reading.encoding == NoteEncoding::Utf8 ? NoteEncoding::Cp932
                                                                    : NoteEncoding::Utf8;
    const std::optional<NoteState> cut = ReadCut(file, part, &reading);
    EXPECT_EQ(cut.has_value(), GetParam().taken) << whole.failure;
    if (!cut) continue;
    ASSERT_TRUE(whole.state.has_value()) << whole.failure;
    EXPECT_TRUE(*cut == *whole.state)
        << testing::Utf8(cut->Text).substr(0, 200) << "\n against \n"
        << testing::Utf8(whole.state->Text).substr(0, 200);
    EXPECT_EQ(reading.encoding, whole.reading.encoding);
    EXPECT_EQ(reading.undecodable, whole.reading.undecodable);
    EXPECT_FALSE(whole.reading.irregular || whole.reading.unfinished);
  }
}

const std::string kBom = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Files, StreamReadTest,
    ::testing::Values(
        StreamCase{"Cp932", Note("\x93\xFA\x96\x7B\x8C\xEA\r\n\xB1 memo"), true},
        StreamCase{"EmptyText", Note(""), true},
        StreamCase{"DoubledQuotes", Note("\"\"a\"\"\"\"b\"\""), true},
        StreamCase{"LeadByteBeforeADoubledQuote", Note("x\x82\"\"y"), true},
        StreamCase{"LeadByteAtTheEnd", Note("x\x82"), true},
        StreamCase{"BlanksAndLineEndsAfter", Note("a") + " \t\r\n\r\n", true},
        StreamCase{"NoLineEndAfter", "1,0,0,0\r\n1,2,3,4\r\n\"end\"", true},
        StreamCase{"BlanksBeforeTheQuote", "1, 0,0 ,0\r\n1,2,3,4\r\n  \"t\"\r\n", true},
        StreamCase{"Undecodable", Note("\x85\x40\x81"), true},
        StreamCase{"LongCp932", Note(LongCp932Text(300000)), true},
        // Long texts of characters of one length, shifted so that the blocks the reader decodes
        // end in the middle of a character.
        StreamCase{"LongKanjiCutInPairs", Note("a" + Repeated("\x93\xFA", 100000)), true},
        StreamCase{"LongUtf8CutInCharacters", kBom + Note("ab" + Repeated("\xE6\x97\xA5", 70000)),
                   true},
        StreamCase{"LongUtf8WithoutBom", Note("ab" + Repeated("\xE6\x97\xA5", 70000)), false},
        StreamCase{"Utf8AfterBom", kBom + Note("\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80\"\""),
                   true},
        StreamCase{"BrokenUtf8AfterBom", kBom + Note("a\xE6\x97\"\"\xF0\x9F"), true},
        StreamCase{"LongUtf8AfterBom",
                   kBom + Note(std::string(70000, 'a') + "\xE6\x97\xA5\xF0\x9F\x98\x80" +
                               std::string(70000, 'b') + "\xE6\x97\xA5"),
                   true},
        // Two-byte UTF-8 that code page 932 cannot read: the whole text decides, read whole.
        StreamCase{"Utf8TwoByteNotCp932", Note("\xC3\x81"), false},
        StreamCase{"HalfWidthKatakanaValidBothWays", Note("\xC2\xB1"), true},
        StreamCase{"Utf8WithoutBom", Note("\xE6\x97\xA5\xE6\x9C\xAC"), false},
        StreamCase{"Utf8WithoutBomLong",
                   Note(std::string(100000, 'a') + "\xE6\x97\xA5" + std::string(100000, 'b')),
                   false},
        StreamCase{"Utf8ThenCp932", Note("\xE6\x97\xA5" + std::string(70000, 'a') + "\x93\xFA"),
                   true},
        // Forms the whole bytes tell, and failures they name.
        StreamCase{"WordsAfterTheQuote", Note("a") + "b\"", false},
        StreamCase{"QuoteNeverCloses", "1,0,0,0\r\n1,2,3,4\r\n\"open", false},
        StreamCase{"NoQuotes", "1,0,0,0\r\n1,2,3,4\r\ntext", false},
        StreamCase{"QuoteInANumber", "1,0,0,0\r\n1,2,3,4\"\r\n\"t\"", false},
        StreamCase{"QuoteAfterANumber", "1,0,0,0\r\n1,2 \"x\",3,4\r\n\"t\"", false},
        StreamCase{"BadNumber", "x,0,0,0\r\n1,2,3,4\r\n\"t\"", false},
        StreamCase{"EndsEarly", "1,0,0,0\r\n1,2\"", false},
        StreamCase{"Empty", "", false},
        StreamCase{"Utf16", std::string("\xFF\xFE" "1\0,\0\"\0\"\0", 10), false}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// A file's bytes handed out a few at a time, as a system's reads may hand them.
ReadPiece ReadFrom(const std::string& content, std::size_t most) {
  return [&content, most, at = std::size_t{0}](char* buffer, std::size_t size) mutable {
    const std::size_t n = std::min({size, most, content.size() - at});
    content.copy(buffer, n, at);
    at += n;
    return n;
  };
}

TEST(ReadInPartsTest, HandsEveryByteInOrderUntilTheTakerHasEnough) {
  const std::string content = LongCp932Text(600000);
  for (const std::int64_t said : {std::int64_t(content.size()), std::int64_t{10}}) {
    std::string got;
    std::vector<std::int64_t> sizes;
    ReadInParts(said, ReadFrom(content, 100000), [&](std::string_view part, std::int64_t size) {
      got.append(part);
      sizes.push_back(size);
      return true;
    });
    EXPECT_EQ(got.size(), content.size());
    EXPECT_TRUE(got == content);
    EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [&](auto s) { return s == said; }));
    EXPECT_LT(sizes.size(), 20u);  // a file that grew since its size was asked: large parts
  }
  int parts = 0;
  ReadInParts(std::int64_t(content.size()), ReadFrom(content, 1000), [&](std::string_view, auto) {
    return ++parts < 3;
  });
  EXPECT_EQ(parts, 3);
}

TEST(ReadInPartsTest, RefusesAFileThatGrowsLargerThanANote) {
  try {
    ReadInParts(10, [](char*, std::size_t size) { return size; }, [](auto, auto) { return true; });
    FAIL() << "no failure";
  } catch (const FileSystemError& failure) {
    EXPECT_EQ(failure.problem, NoteFileProblem::kTooLarge);
    EXPECT_GT(failure.size, kLargestNoteFile);
  }
}

}  // namespace
}  // namespace vokil::internal
