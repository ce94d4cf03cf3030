// A new text as the few replacements that turn the text area's text into it: what changed by
// lines, each change cut down to the units that differ. Applied as edits rather than as a whole
// new text, the caret and the selection stay with their own words, the user's undo history
// survives, and a one-line change of a large note costs a line rather than the note. Standard
// C++ only, and no state: positions are UTF-16 units of the text as the core sees it, with CR LF
// line breaks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/window/line_merge.h"

namespace vokil {

// Units [start, end) of a text become `text`. An empty range puts `text` in at `start`; an
// empty `text` takes the range out.
struct TextEdit {
  std::size_t start = 0, end = 0;
  std::u16string text;

  bool operator==(const TextEdit&) const = default;
};

// The edits, in order and none overlapping another, that turn `from` into `to` (two meet where
// lines went in or out on both sides of an empty line, which keeps its place between them). The
// units that both share at their head and tail are set apart first (so that a large note costs
// its changed lines only), the rest is diffed by lines, and each changed stretch is cut down to
// the units that differ, never between the halves of a surrogate pair or of a CR LF. Empty when
// the two are the same; nothing when more than `editLimit` lines would have to be added or
// removed, where the caller puts the whole text in instead.
[[nodiscard]] std::optional<std::vector<TextEdit>> TextEditsBetween(
    std::u16string_view from, std::u16string_view to, std::size_t editLimit = kMergeEditLimit);

// Whether `edits` can be applied to `text`: in order, none overlapping another, within the
// text, and none starting or ending between the CR and the LF of a line break, which a text
// area may hold as one character.
[[nodiscard]] bool EditsFit(const std::vector<TextEdit>& edits, std::u16string_view text);

// `text` with `edits` (which fit it) applied.
[[nodiscard]] std::u16string TextAfterEdits(std::u16string_view text,
                                            const std::vector<TextEdit>& edits);

// Where `position` of the text before `edits` (which fit it) is after them, so that the caret
// and each end of the selection keep to their own text: a position before an edit stays, one
// after it moves by what the edit added or took; one inside a replaced stretch goes to the end
// of the new text, never into the middle of another writer's words. At the very place where
// text is put in, the position stays before it, so that the user's next key goes on where they
// were typing; but lines put in before a line (a text that ends with a line break) go before a
// caret at that line's start, which stays with its line.
[[nodiscard]] std::size_t PositionAfterEdits(std::size_t position,
                                             const std::vector<TextEdit>& edits);

}  // namespace vokil
