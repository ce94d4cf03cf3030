// The text hash: the same however the text is cut, and different for the small edits a user
// makes.
#include "core/window/text_hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace vokil {
namespace {

// Cuts the text into pieces of `size` units, the last one shorter when it does not divide evenly.
// `size` must be above zero or the loop never advances. Empty text makes no Add call.
std::uint64_t HashInPieces(std::u16string_view text, std::size_t size) {
  TextHash hash;
  for (std::size_t at = 0; at < text.size(); at += size) hash.Add(text.substr(at, size));
  return hash.Value();
}

// One more than the length still takes everything in one Add, and keeps the step above zero for
// empty text.
std::uint64_t Hash(std::u16string_view text) { return HashInPieces(text, text.size() + 1); }

TEST(TextHashTest, TheSameHoweverTheTextIsCut) {
  std::u16string text;
  for (int i = 0; i < 100; ++i) text += char16_t(u'あ' + i * 7);
  const std::uint64_t whole = Hash(text);
  for (std::size_t size : {1, 2, 3, 5, 15, 16, 17, 31, 33, 64, 99}) {
    EXPECT_EQ(HashInPieces(text, size), whole) << "pieces of " << size;
  }
  TextHash withEmpty;
  withEmpty.Add(std::u16string_view(text).substr(0, 40));
  withEmpty.Add(u"");
  withEmpty.Add(std::u16string_view(text).substr(40));
  EXPECT_EQ(withEmpty.Value(), whole);
  EXPECT_EQ(withEmpty.Length(), text.size());
}

TEST(TextHashTest, EverySmallEditChangesIt) {
  const std::u16string text = u"明日の会議は十時から。資料を三部、印刷しておくこと。\r\n以上です。";
  std::set<std::uint64_t> seen = {Hash(text)};
  std::size_t edits = 1;
  // Each position gives two variants: its lowest bit flipped, and the unit removed. Two equal
  // neighbours in the sample would give the same text twice and leave the set short of `edits`.
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::u16string changed = text;
    changed[i] = char16_t(changed[i] ^ 1);
    seen.insert(Hash(changed));
    std::u16string removed = text;
    removed.erase(i, 1);
    seen.insert(Hash(removed));
    edits += 2;
  }
  // Stripes of the same units in another order, and units of zero.
  const std::u16string a(16, u'a'), b(16, u'b');
  // The explicit length 1 keeps the zero unit, which a plain literal would lose.
  for (const std::u16string& other : {a + b, b + a, a + b + u'\0', std::u16string(u"\0", 1),
                                      std::u16string()}) {
    seen.insert(Hash(other));
    ++edits;
  }
  EXPECT_EQ(seen.size(), edits);
}

}  // namespace
}  // namespace vokil
