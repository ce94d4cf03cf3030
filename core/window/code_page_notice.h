// What the note says when a character that code page 932 cannot hold makes its file UTF-8: the
// original Windows program cannot read such a file, and the character is often one that came in
// with a paste from the web and has a look-alike that code page 932 does hold (〜 and ～).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vokil {

// The look-alike in code page 932 of a character it cannot hold (U+301C 〜 → U+FF5E ～, and the
// other characters that JIS and Microsoft's table map differently); 0 when there is none.
char32_t Cp932LookAlike(char32_t character);

// The notice for the first character of the text that `pieces` hands over which code page 932
// cannot hold, naming it and its look-alike; nothing when code page 932 holds the whole text.
std::optional<std::u16string> Cp932MisfitNotice(
    const std::function<void(const std::function<void(std::u16string_view)>&)>& pieces);

}  // namespace vokil
