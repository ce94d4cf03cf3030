// The line tests' spelling of a note's text: tables write a line break as "\n", the note's text
// has CR LF; and a text shown in a failure's message with its line ends visible.
#pragma once

#include <string>
#include <string_view>

namespace vokil::line_text {

inline std::u16string L(std::u16string_view text) {
  std::u16string out;
  for (const char16_t c : text) {
    if (c == u'\n')
      out += u"\r\n";
    else
      out += c;
  }
  return out;
}

inline std::string Shown(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) {
    if (c == u'\r')
      out += "\\r";
    else if (c == u'\n')
      out += "\\n";
    else if (c < 0x80)
      out += static_cast<char>(c);
    else
      out += "?";
  }
  return out;
}

}  // namespace vokil::line_text
