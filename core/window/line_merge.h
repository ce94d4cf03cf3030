// The three-way merge of a note's text by lines: what the note typed and what someone else wrote
// into the file, each against the text both started from. Standard C++ only, and no state, so
// that both desktops merge alike and the merge can be tested and fuzzed on its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/window/line_hashes.h"

namespace vokil {

// The most line edits a diff looks for, once the lines that both texts share at their head and
// tail are set apart. The search costs time in proportion to the lines times the edits and
// memory in proportion to the square of the edits, so a limit of a thousand keeps a merge
// within a few megabytes and milliseconds; texts further apart are not merged.
inline constexpr std::size_t kMergeEditLimit = 1000;

// The text's lines, split at CR LF; the last line is what follows the last CR LF, so that
// joining the lines with CR LF gives the text back ("" is one empty line).
[[nodiscard]] std::vector<std::u16string_view> SplitLines(std::u16string_view text);

// What a line may hold and still hold no words: spaces, tabs and ideographic spaces.
inline constexpr std::u16string_view kBlanks = u" \t\u3000";

// Whether a line holds anything but blanks.
[[nodiscard]] inline bool HoldsWords(std::u16string_view line) {
  return line.find_first_not_of(kBlanks) != std::u16string_view::npos;
}

// One stretch where two line lists differ: lines [fromStart, fromEnd) of the first are replaced
// by lines [toStart, toEnd) of the second. Either stretch may be empty.
struct LineHunk {
  std::size_t fromStart = 0, fromEnd = 0;
  std::size_t toStart = 0, toEnd = 0;

  bool operator==(const LineHunk&) const = default;
};

// The shortest list of hunks that turns `from` into `to`, in order, none touching another
// (Myers' O(ND) search after the shared head and tail are set apart). Nothing when more than
// `editLimit` lines would have to be added or removed.
[[nodiscard]] std::optional<std::vector<LineHunk>> DiffLines(
    const std::vector<std::u16string_view>& from, const std::vector<std::u16string_view>& to,
    std::size_t editLimit = kMergeEditLimit);

struct MergedText {
  std::u16string text;
  // Both sides changed the same lines differently: both versions are in `text`, the first
  // side's first.
  bool clashed = false;
};

// Merges the changes that `mine` and `theirs` each made to `base`: a change on one side only is
// taken; the same change on both sides once; where both changed the same lines differently,
// mine's version of them comes first and theirs right after it (lines both versions share at
// their head or tail only once). Nothing when a side is too far from the base to diff.
//
// The base is known by its lines' keys (line_hashes.h), and the sides' lines are keyed with the
// base's function. The base's words are never needed: every line of the result is one of mine
// or theirs, and a line that neither side changed comes from mine. Keys decide only which base
// lines a side kept, so keys alike for different lines (a collision) could make a side's change
// look kept. Why that loses no typed line: where both sides look as if they kept a line, their
// texts are compared, and where they differ nothing is merged (the caller then keeps the note's
// text and sets the file's aside). A typed line could be dropped only where theirs changed a
// base line whose key mine's changed line shares whole: the same length and both hashes, of
// different construction (64 and 31 bits), which lines that differ by chance share about once
// in 2^95 pairs.
[[nodiscard]] std::optional<MergedText> MergeLines(const LineHashes& base,
                                                   std::u16string_view mine,
                                                   std::u16string_view theirs,
                                                   std::size_t editLimit = kMergeEditLimit);
// The same against a base text at hand, keyed first.
[[nodiscard]] std::optional<MergedText> MergeLines(std::u16string_view base,
                                                   std::u16string_view mine,
                                                   std::u16string_view theirs,
                                                   std::size_t editLimit = kMergeEditLimit);

// `mine` with every line of `theirs` that it lacks put in where the two differ, mine's lines
// first: no line of either is lost. For a text whose common ancestor is unknown. Nothing when
// the two are too far apart to diff.
[[nodiscard]] std::optional<std::u16string> UniteLines(std::u16string_view mine,
                                                       std::u16string_view theirs,
                                                       std::size_t editLimit = kMergeEditLimit);

// Whether `text` holds every line of `lines`, each as often as `lines` does, wherever it is.
[[nodiscard]] bool HoldsEveryLine(std::u16string_view text, std::u16string_view lines);

}  // namespace vokil
