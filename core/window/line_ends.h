// The note's line ends: one form, CR LF, as the data file and both text areas hold them.
#pragma once

#include <string>
#include <string_view>

namespace vokil {

// The note's text has one line-end form, CR LF, as the text areas and the data file hold it: a
// text that comes in with lone LF or lone CR line ends (an editor or a script on Linux, an old
// Mac tool) has each made CR LF before anything is compared, merged or shown, so that a line
// reads as the same line whatever wrote it.
[[nodiscard]] std::u16string WithCrLf(std::u16string text);
// Whether `text` has a line end that is not CR LF.
[[nodiscard]] bool HasLoneLineEnds(std::u16string_view text);
// Whether `text` holds U+2028 (line separator) or U+2029 (paragraph separator), which a text
// area may take for a line break of its own.
[[nodiscard]] bool HasLineSeparators(std::u16string_view text);

}  // namespace vokil
