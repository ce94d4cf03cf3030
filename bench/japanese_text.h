// The text the store's benchmarks convert: made up, repeatable, shaped like a Japanese note.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vokil::bench {

// Text that looks like a Japanese note: lines of 10 to 70 characters of kana, common kanji,
// punctuation and some ASCII digits, CR LF between lines, every character in code page 932.
// `bytes` is the size the text takes in code page 932 (to within a line break). With
// `asciiWordPercent` above 0, that share of the characters is instead an ASCII word or phrase
// (times, numbers, English words, an address), as notes that mix in Latin text have; with 0 the
// text is the same from build to build as it always was.
inline std::u16string JapaneseText(std::int64_t bytes, int asciiWordPercent = 0) {
  static const char16_t kanji[] =
      u"日本語文字付箋紙簡易記録予定会議資料確認連絡電話番号住所名前今日明日昨日時間分秒年月"
      u"曜火水木金土買物牛乳卵野菜肉魚米書類提出締切週末旅行計画東京大阪京都駅前集合場所"
      u"変更注意事項必要準備完了未定重要優先作業開始終了報告相談返事待機中止再開";
  static const char16_t punct[] = u"、。「」・ー！？（）";
  static const char16_t* const words[] = {
      u"10:30",   u" OK ",  u"TODO: ", u"memo",           u"Tel 03-1234-5678",
      u"PDF",     u" 3F ",  u"v2.1",   u"meeting room B", u"https://example.com/docs/a?id=42",
      u"(draft)", u" x 2 ", u"ID",     u"2024/05/01 ",    u"Re: budget and schedule",
  };
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state](std::uint32_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>(state % n);
  };
  std::u16string text;
  text.reserve(std::size_t(bytes / 2 + 64));
  std::int64_t used = 0;
  while (used < bytes) {
    const int line = 10 + next(61);
    for (int i = 0; i < line && used < bytes; ++i) {
      if (asciiWordPercent > 0 && int(next(100)) < asciiWordPercent) {
        const std::u16string_view word = words[next(sizeof words / sizeof words[0])];
        text += word;
        used += std::int64_t(word.size());
        continue;
      }
      const std::uint32_t kind = next(100);
      if (kind < 35) {
        text += char16_t(0x3041 + next(83));  // hiragana
        used += 2;
      } else if (kind < 50) {
        text += char16_t(0x30A1 + next(84));  // katakana
        used += 2;
      } else if (kind < 85) {
        text += kanji[next(sizeof kanji / sizeof kanji[0] - 1)];
        used += 2;
      } else if (kind < 92) {
        text += punct[next(sizeof punct / sizeof punct[0] - 1)];
        used += 2;
      } else {
        text += char16_t('0' + next(10));
        used += 1;
      }
    }
    if (used + 2 <= bytes) {
      text += u"\r\n";
      used += 2;
    } else {
      break;
    }
  }
  return text;
}

}  // namespace vokil::bench
