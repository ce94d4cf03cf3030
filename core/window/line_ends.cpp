#include "core/window/line_ends.h"

namespace vokil {

bool HasLoneLineEnds(std::u16string_view text) {
  for (std::size_t at = text.find_first_of(u"\r\n"); at != std::u16string_view::npos;
       at = text.find_first_of(u"\r\n", at + 1)) {
    if (text[at] == u'\n') return true;  // no CR before it: a CR LF is passed whole below
    if (at + 1 == text.size() || text[at + 1] != u'\n') return true;
    ++at;
  }
  return false;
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
