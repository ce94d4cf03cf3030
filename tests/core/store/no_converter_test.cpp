// Reading and writing a note opens no character converter: code page 932 goes by tables built
// into the program, so ICU does no work at run time (filling the tables through it cost some
// 4 million instructions and a megabyte of memory at the first read). A program of its own, so
// that nothing else in the process can have opened a converter first.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QStringDecoder>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/store/note_file.h"
#include "tests/core/store/store_test_support.h"

// VOKIL_ICU_OPEN is ICU's ucnv_open under the name Qt Core calls it by (ucnv_open_72: the name
// carries ICU's version), set by the build.
#define VOKIL_NAME_OF(symbol) VOKIL_NAME_OF_EXPANDED(symbol)
#define VOKIL_NAME_OF_EXPANDED(symbol) #symbol

namespace {

std::vector<std::string>& Opened() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

// Found before ICU's own by Qt, which opens every converter it does not have built in through
// this function: notes the converter's name and hands the call on to ICU. ICU's UConverter* and
// UErrorCode* go as void* and int*, so that the test needs no ICU headers.
extern "C" void* VOKIL_ICU_OPEN(const char* name, int* error) {
  Opened().push_back(name ? name : "(default)");
  using Open = void* (*)(const char*, int*);
  static const auto icu_open =
      reinterpret_cast<Open>(dlsym(RTLD_NEXT, VOKIL_NAME_OF(VOKIL_ICU_OPEN)));
  if (!icu_open) {
    std::fprintf(stderr, "no %s after the test's own\n", VOKIL_NAME_OF(VOKIL_ICU_OPEN));
    std::abort();
  }
  return icu_open(name, error);
}

namespace vokil {
namespace {

using namespace Qt::StringLiterals;

class NoConverterTest : public testing::StoreDirTest {};

TEST_F(NoConverterTest, ReadingAndWritingOpenNoConverter) {
  // Japanese text, the bytes mapped by hand, a character with two codes and a broken pair.
  WriteBytes(PathOf(),
             "12,0,0,0\r\n6810,4500,1455,2280\r\n"
             "\"\x93\xFA\x96\x7B\x8C\xEA \xB1\x1A\x80\xA0\xFD \xED\x40 \x85\x40\"\r\n");
  NoteState state = ReadNoteFile(PathOf());
  EXPECT_EQ(state.Text, u"日本語 ｱ\u001A\u0080\uF8F0\uF8F1 \u7E8A \uFFFD");

  std::erase(state.Text, u'\uFFFD');
  WriteNoteFile(PathOf(), state);  // in code page 932
  EXPECT_EQ(ReadNoteFile(PathOf()), state);

  state.Text += u"\U0001F600";
  WriteNoteFile(PathOf(), state);  // in UTF-8
  EXPECT_EQ(ReadNoteFile(PathOf()), state);

  EXPECT_EQ(Opened(), std::vector<std::string>{});

  // The stand-in is the function Qt calls: else this test could not fail.
  Opened().clear();
  QStringDecoder decoder("windows-31j");
  EXPECT_EQ(Opened(), std::vector<std::string>{"windows-31j"});
}

}  // namespace
}  // namespace vokil
