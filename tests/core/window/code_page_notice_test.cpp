// The notice that says which character made the note's file UTF-8, and its look-alike.
#include "core/window/code_page_notice.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

using testing::Utf8;

// Hands the text over as the callback expects it, in pieces of three UTF-16 units. In "abcdefgh—"
// the dash is the last unit of the third piece, so the search has to go on past pieces with
// nothing to report. An empty text gives no piece.
std::optional<std::u16string> NoticeFor(std::u16string_view text) {
  return Cp932MisfitNotice([text](const auto& take) {
    for (std::size_t at = 0; at < text.size(); at += 3) take(text.substr(at, 3));
  });
}

struct MisfitCase {
  const char* name;
  std::u16string text;
  const char* named;      // in the notice, or nullptr for no notice
  const char* lookAlike;  // in the notice, or nullptr for none
};

class MisfitTest : public ::testing::TestWithParam<MisfitCase> {};

TEST_P(MisfitTest, NamesTheFirstCharacterCodePage932CannotHoldAndItsLookAlike) {
  const MisfitCase& c = GetParam();
  const std::optional<std::u16string> notice = NoticeFor(c.text);
  // Without a `named` value the case expects no notice, and `lookAlike` is not looked at.
  if (!c.named) {
    // The message is built only when the check fails, so an empty notice is not dereferenced here.
    EXPECT_FALSE(notice) << Utf8(*notice);
    return;
  }
  ASSERT_TRUE(notice);
  const std::string words = Utf8(*notice);
  EXPECT_NE(words.find(c.named), std::string::npos) << words;
  if (c.lookAlike) {
    EXPECT_NE(words.find(c.lookAlike), std::string::npos) << words;
  } else {
    EXPECT_EQ(words.find("似た"), std::string::npos) << words;
  }
}

// The first two texts differ in their wave: U+FF5E passes, while U+301C is named with U+FF5E as
// its look-alike.
INSTANTIATE_TEST_SUITE_P(
    Texts, MisfitTest,
    ::testing::Values(
        MisfitCase{"JapaneseCodePage932Holds", u"明日の会議は十時から～", nullptr, nullptr},
        MisfitCase{"WaveDashFromTheWeb", u"十時〜十一時", "「〜」（U+301C）", "「～」（U+FF5E）"},
        MisfitCase{"MinusSign", u"気温 −3 度", "U+2212", "U+FF0D"},
        MisfitCase{"EmDashAfterOthers", u"abcdefgh—", "U+2014", "U+2015"},
        MisfitCase{"PoundSign", u"£5", "U+00A3", "U+FFE1"},
        MisfitCase{"EmojiHasNoLookAlike", u"ok 😀", "U+1F600", nullptr},
        MisfitCase{"TheFirstOneIsNamed", u"〜 and 😀", "U+301C", "U+FF5E"}),
    [](const ::testing::TestParamInfo<MisfitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vokil
