#include "core/window/text_edits.h"

#include <algorithm>

namespace vokil {
namespace {

using Lines = std::vector<std::u16string_view>;

constexpr std::u16string_view kBreak = u"\r\n";

// Whether a cut of `text` at `at` falls between the CR and the LF of a line break.
bool SplitsBreak(std::u16string_view text, std::size_t at) {
  return at > 0 && at < text.size() && text[at - 1] == u'\r' && text[at] == u'\n';
}

// Whether a cut of `text` at `at` falls inside a line break or a surrogate pair.
bool SplitsCharacter(std::u16string_view text, std::size_t at) {
  if (SplitsBreak(text, at)) return true;
  return at > 0 && at < text.size() && text[at - 1] >= 0xD800 && text[at - 1] <= 0xDBFF &&
         text[at] >= 0xDC00 && text[at] <= 0xDFFF;
}

std::size_t CommonHead(std::u16string_view a, std::u16string_view b) {
  const std::size_t most = std::min(a.size(), b.size());
  return static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + most, b.begin()).first -
                                  a.begin());
}

// The units both end with, at most `most`.
std::size_t CommonTail(std::u16string_view a, std::u16string_view b, std::size_t most) {
  most = std::min({most, a.size(), b.size()});
  return static_cast<std::size_t>(std::mismatch(a.rbegin(), a.rbegin() + most, b.rbegin()).first -
                                  a.rbegin());
}

// Where the line that holds unit `at` starts.
std::size_t LineStart(std::u16string_view text, std::size_t at) {
  const std::size_t lastBreak = text.substr(0, at).rfind(kBreak);
  return lastBreak == std::u16string_view::npos ? 0 : lastBreak + kBreak.size();
}

// Where the line that holds unit `at` ends: at its line break, or at the text's end.
std::size_t LineEnd(std::u16string_view text, std::size_t at) {
  return std::min(text.find(kBreak, at), text.size());
}

// A changed stretch, units [start, end) of `from` replaced by [toStart, toEnd) of `to`, cut down
// to the units that differ.
TextEdit Narrowed(std::u16string_view from, std::size_t start, std::size_t end,
                  std::u16string_view to, std::size_t toStart, std::size_t toEnd) {
  const std::u16string_view before = from.substr(start, end - start);
  const std::u16string_view after = to.substr(toStart, toEnd - toStart);
  std::size_t head = CommonHead(before, after);
  while (head > 0 && (SplitsCharacter(from, start + head) || SplitsCharacter(to, toStart + head))) {
    --head;
  }
  std::size_t tail = CommonTail(before, after, std::min(before.size(), after.size()) - head);
  while (tail > 0 && (SplitsCharacter(from, end - tail) || SplitsCharacter(to, toEnd - tail))) {
    --tail;
  }
  return {start + head, end - tail, std::u16string(after.substr(head, after.size() - head - tail))};
}

// The lines of `whole`'s stretch [start, end), which starts at a line's start and ends at a
// line's end, and where each of them lies in `whole`.
struct Stretch {
  std::u16string_view whole;
  Lines lines;

  Stretch(std::u16string_view text, std::size_t start, std::size_t end)
      : whole(text), lines(SplitLines(text.substr(start, end - start))) {}
  std::size_t StartOf(std::size_t line) const {
    return static_cast<std::size_t>(lines[line].data() - whole.data());
  }
  std::size_t EndOf(std::size_t line) const { return StartOf(line) + lines[line].size(); }
};

// The units that a hunk of line changes replaces, and what it puts there: lines put in before a
// line go in at that line's start with their line breaks after them, lines put in after the
// last line at its end with their line breaks before them (and lines taken out alike), so that
// the lines around keep their own line breaks.
TextEdit EditOf(const LineHunk& hunk, const Stretch& from, const Stretch& to) {
  const bool removes = hunk.fromEnd > hunk.fromStart;
  const bool adds = hunk.toEnd > hunk.toStart;
  if (removes && adds) {
    return Narrowed(from.whole, from.StartOf(hunk.fromStart), from.EndOf(hunk.fromEnd - 1),
                    to.whole, to.StartOf(hunk.toStart), to.EndOf(hunk.toEnd - 1));
  }
  // A hunk that only adds or only takes out has a kept line after it, or one before it.
  const bool lineAfter = hunk.fromEnd < from.lines.size();
  if (adds) {
    const std::size_t at =
        lineAfter ? from.StartOf(hunk.fromStart) : from.EndOf(hunk.fromStart - 1);
    const std::size_t start = lineAfter ? to.StartOf(hunk.toStart) : to.EndOf(hunk.toStart - 1);
    const std::size_t end = lineAfter ? to.StartOf(hunk.toEnd) : to.EndOf(hunk.toEnd - 1);
    return {at, at, std::u16string(to.whole.substr(start, end - start))};
  }
  if (lineAfter) return {from.StartOf(hunk.fromStart), from.StartOf(hunk.fromEnd), {}};
  return {from.EndOf(hunk.fromStart - 1), from.EndOf(hunk.fromEnd - 1), {}};
}

bool EndsWithBreak(std::u16string_view text) { return text.ends_with(kBreak); }

}  // namespace

std::optional<std::vector<TextEdit>> TextEditsBetween(std::u16string_view from,
                                                      std::u16string_view to,
                                                      std::size_t editLimit) {
  std::vector<TextEdit> edits;
  if (from == to) return edits;
  // The lines both texts share at their head and their tail are set apart by a comparison of
  // units, so that only the changed lines are split and diffed.
  const std::size_t start = LineStart(from, CommonHead(from, to));
  const std::size_t tail = CommonTail(from, to, std::min(from.size(), to.size()) - start);
  const std::size_t fromEnd = LineEnd(from, from.size() - tail);
  const std::size_t toEnd = to.size() - (from.size() - fromEnd);
  const Stretch fromLines(from, start, fromEnd);
  const Stretch toLines(to, start, toEnd);
  const auto hunks = DiffLines(fromLines.lines, toLines.lines, editLimit);
  if (!hunks) return std::nullopt;
  for (const LineHunk& hunk : *hunks) {
    TextEdit edit = EditOf(hunk, fromLines, toLines);
    if (edit.start != edit.end || !edit.text.empty()) edits.push_back(std::move(edit));
  }
  return edits;
}

bool EditsFit(const std::vector<TextEdit>& edits, std::u16string_view text) {
  std::size_t done = 0;  // where the previous edit ended
  for (const TextEdit& edit : edits) {
    if (edit.start < done || edit.end < edit.start || edit.end > text.size()) return false;
    if (SplitsBreak(text, edit.start) || SplitsBreak(text, edit.end)) return false;
    done = edit.end;
  }
  return true;
}

std::u16string TextAfterEdits(std::u16string_view text, const std::vector<TextEdit>& edits) {
  std::size_t size = text.size();
  for (const TextEdit& edit : edits) size = size - (edit.end - edit.start) + edit.text.size();
  std::u16string out;
  out.reserve(size);
  std::size_t done = 0;
  for (const TextEdit& edit : edits) {
    out += text.substr(done, edit.start - done);
    out += edit.text;
    done = edit.end;
  }
  out += text.substr(done);
  return out;
}

std::size_t PositionAfterEdits(std::size_t position, const std::vector<TextEdit>& edits) {
  std::size_t added = 0, taken = 0;  // by the edits before `position`
  for (const TextEdit& edit : edits) {
    const bool linesBefore = edit.start == edit.end && EndsWithBreak(edit.text);
    if (position < edit.start || (position == edit.start && !linesBefore)) break;
    if (position < edit.end) return edit.start + added - taken + edit.text.size();
    added += edit.text.size();
    taken += edit.end - edit.start;
  }
  return position + added - taken;
}

}  // namespace vokil
