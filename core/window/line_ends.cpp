#include "core/window/line_ends.h"

namespace vokil {

namespace {

// Whether `test(text, i)` holds for any unit i of [0, count). A large note is scanned at each
// start and each text put in: the blocks have a fixed length, which the compiler turns into
// vector instructions at any optimisation level, without a branch for each unit.
template <typename Test>
bool AnyUnit(const char16_t* text, std::size_t count, const Test& test) {
  constexpr std::size_t kBlock = 64;
  std::size_t at = 0;
  for (; at + kBlock <= count; at += kBlock) {
    unsigned any = 0;  // not a bool, which keeps the loop from being vectorised
    for (std::size_t i = 0; i < kBlock; ++i) any |= unsigned{test(text, at + i)};
    if (any != 0) return true;
  }
  for (; at < count; ++at) {
    if (test(text, at)) return true;
  }
  return false;
}

}  // namespace

bool HasLoneLineEnds(std::u16string_view text) {
  const std::size_t n = text.size();
  if (n == 0) return false;
  // An LF first has no CR before it, a CR last no LF after it; between, a CR must be followed
  // by an LF and an LF preceded by a CR: of two neighbours, the first is a CR exactly when the
  // second is an LF.
  if (text.front() == u'\n' || text.back() == u'\r') return true;
  return AnyUnit(text.data(), n - 1, [](const char16_t* t, std::size_t i) {
    return (t[i] == u'\r') != (t[i + 1] == u'\n');
  });
}

bool HasLineSeparators(std::u16string_view text) {
  return AnyUnit(text.data(), text.size(), [](const char16_t* t, std::size_t i) {
    return (t[i] & 0xFFFE) == 0x2028;  // U+2028 or U+2029
  });
}

std::u16string WithCrLf(std::u16string text) {
  if (!HasLoneLineEnds(text)) return text;  // the usual case, without a copy
  std::u16string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == u'\r') {
      out += u"\r\n";
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (unit == u'\n') {
      out += u"\r\n";
    } else {
      out += unit;
    }
  }
  return out;
}

}  // namespace vokil
