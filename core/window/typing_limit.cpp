#include "core/window/typing_limit.h"

#include <algorithm>
#include <climits>

#include "core/window/text_format.h"

namespace vokil {
namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool IsLineBreak(char32_t c) { return c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029; }

// What belongs to the character before it: combining marks (the general block, those for
// symbols and for half marks, and kana's voiced sound marks), variation selectors, emoji skin
// tones and the tags of a subdivision flag.
bool ExtendsCharacter(char32_t c) {
  const auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
  return in(0x0300, 0x036F) || in(0x1AB0, 0x1AFF) || in(0x1DC0, 0x1DFF) || in(0x20D0, 0x20FF) ||
         in(0x3099, 0x309A) || in(0xFE00, 0xFE0F) || in(0xFE20, 0xFE2F) || in(0xE0100, 0xE01EF) ||
         in(0x1F3FB, 0x1F3FF) || in(0xE0020, 0xE007F);
}

bool IsRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// A walk over `text` one code point at a time; a stray half of a surrogate pair is a code point
// of its own.
class CodePoints {
 public:
  explicit CodePoints(std::u16string_view text) : text_(text) {}

  bool AtEnd(std::size_t at) const { return at >= text_.size(); }

  char32_t At(std::size_t at) const {
    const char16_t unit = text_[at];
    if (IsHighSurrogate(unit) && at + 1 < text_.size() && IsLowSurrogate(text_[at + 1])) {
      return 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text_[at + 1]} - 0xDC00);
    }
    return unit;
  }

  std::size_t After(std::size_t at) const { return at + (At(at) > 0xFFFF ? 2 : 1); }

 private:
  std::u16string_view text_;
};

// Where the character that starts at `at` ends: one line break, or one code point with the
// marks that extend it and what ZWJ joins to it.
std::size_t CharacterEnd(const CodePoints& points, std::size_t at) {
  const char32_t first = points.At(at);
  std::size_t end = points.After(at);
  if (first == u'\r' && !points.AtEnd(end) && points.At(end) == u'\n') return end + 1;
  if (IsLineBreak(first)) return end;
  if (IsRegionalIndicator(first) && !points.AtEnd(end) && IsRegionalIndicator(points.At(end))) {
    end = points.After(end);
  }
  while (!points.AtEnd(end)) {
    const char32_t next = points.At(end);
    if (ExtendsCharacter(next)) {
      end = points.After(end);
    } else if (next == kZeroWidthJoiner) {
      end = points.After(end);
      if (!points.AtEnd(end) && !IsLineBreak(points.At(end))) end = points.After(end);
    } else {
      break;
    }
  }
  return end;
}

}  // namespace

int NoteLength(std::u16string_view text) {
  long long length = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    length += IsLineBreak(text[i]) ? 2 : 1;
  }
  return static_cast<int>(std::min<long long>(length, INT_MAX));
}

int VisibleLength(std::u16string_view text) {
  const CodePoints points(text);
  int count = 0;
  for (std::size_t at = 0; !points.AtEnd(at); at = CharacterEnd(points, at)) {
    if (count < INT_MAX) ++count;
  }
  return count;
}

int RoomLeft(int length, int selected) {
  const long long kept = static_cast<long long>(length) - std::max(0, selected);
  return static_cast<int>(std::clamp<long long>(kTypingLimit - kept, 0, kTypingLimit));
}

TypingFit FitToRoom(std::u16string_view text, int room) {
  const CodePoints points(text);
  std::size_t end = 0;
  long long used = 0;
  while (!points.AtEnd(end)) {
    const std::size_t next = CharacterEnd(points, end);
    used += NoteLength(text.substr(end, next - end));
    if (used > room) break;
    end = next;
  }
  return {end, VisibleLength(text.substr(end))};
}

TypingFit FitWhole(std::u16string_view text, int room) {
  if (NoteLength(text) <= room) return {text.size(), 0};
  return {0, VisibleLength(text)};
}

std::u16string TypingLimitMessage(int refused, InputKind kind) {
  const bool paste = kind == InputKind::Paste;
  const std::u16string limit = Number(kTypingLimit);
  if (refused <= 0) {
    return Format(paste ? u"文字数が上限の%1文字に達したため、これ以上貼り付けられません。"
                        : u"文字数が上限の%1文字に達したため、これ以上入力できません。",
                  {limit});
  }
  return Format(paste ? u"文字数が上限の%1文字に達したため、%2文字を貼り付けられませんでした。"
                      : u"文字数が上限の%1文字に達したため、%2文字を入力できませんでした。",
                {limit, Number(refused)});
}

}  // namespace vokil
