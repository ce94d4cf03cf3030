#include "core/window/reconcile.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vokil {

NoteDigest NoteDigest::Of(const NoteState& values, const TextHash& text) {
  NoteDigest digest;
  // Every value but the text, which a copy would keep in memory as long as the digest.
  digest.values.FontSize = values.FontSize;
  digest.values.BlankOnStart = values.BlankOnStart;
  digest.values.StayOnTop = values.StayOnTop;
  digest.values.CornerFocus = values.CornerFocus;
  digest.values.Width = values.Width;
  digest.values.Height = values.Height;
  digest.values.Top = values.Top;
  digest.values.Left = values.Left;
  digest.textHash = text.Value();
  digest.textLength = text.Length();
  return digest;
}

NoteDigest NoteDigest::Of(const NoteState& note) {
  TextHash hash;
  hash.Add(note.Text);
  return Of(note, hash);
}

NoteDigest DigestOfText(std::u16string_view text) {
  TextHash hash;
  hash.Add(text);
  return NoteDigest::Of(NoteState{}, hash);
}

namespace {

// Whether `a` and `b` have a line of words in common: texts with only blank lines in common
// are no versions of one note.
bool SharesAWordedLine(std::u16string_view a, std::u16string_view b) {
  std::unordered_set<std::u16string_view> lines;
  for (const std::u16string_view line : SplitLines(a)) {
    if (HoldsWords(line)) lines.insert(line);
  }
  for (const std::u16string_view line : SplitLines(b)) {
    if (lines.contains(line)) return true;
  }
  return false;
}

// The lines of `theirs` that `held` (how often each of mine is there, by `key`) does not hold,
// each as often as it lacks them, in their order, joined by CR LF.
template <typename Held, typename Key>
std::u16string LinesNotHeld(Held held, std::u16string_view theirs, const Key& key) {
  std::u16string out;
  bool first = true;
  for (const std::u16string_view line : SplitLines(theirs)) {
    std::size_t& count = held[key(line)];
    if (count > 0) {
      --count;
      continue;
    }
    if (!first) out += u"\r\n";
    out.append(line);
    first = false;
  }
  return out;
}

std::u16string LinesNotHeld(std::u16string_view mine, std::u16string_view theirs) {
  std::unordered_map<std::u16string_view, std::size_t> held;
  for (const std::u16string_view line : SplitLines(mine)) ++held[line];
  return LinesNotHeld(std::move(held), theirs, [](std::u16string_view line) { return line; });
}

// The same for `mine` known by its lines' keys. A line of `theirs` whose key matches one of
// them by chance would be left out, and the merge then taken without being asked to keep it:
// that takes the same chance as the merge itself (line_hashes.h).
std::u16string LinesNotHeld(const LineHashes& mine, std::u16string_view theirs) {
  std::unordered_map<LineKey, std::size_t, LineKeyHash> held;
  for (const LineKey& line : mine.lines) ++held[line];
  return LinesNotHeld(std::move(held), theirs, mine.keyOf);
}

}  // namespace

bool HoldsEveryLineOfTheNote(const std::u16string* text, const std::u16string* mine) {
  // Beyond the merge's bound the comparison would cost more than a copy: the copy is made,
  // whoever hands such a text in.
  const auto comparable = [](const std::u16string* side) {
    return side && side->size() <= kLongestMergedText;
  };
  return comparable(text) && comparable(mine) && HoldsEveryLine(*text, *mine);
}

std::size_t CountReplacements(std::u16string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\uFFFD'));
}

EditPlan PlanEdit(const EditInputs& in) {
  EditPlan plan;
  if (in.theirReplacements > std::max(in.myReplacements, in.baseReplacements)) {
    plan.damagedText = true;
    plan.takeFontSize = in.theirs.values.FontSize != in.base.values.FontSize &&
                        in.mine.values.FontSize == in.base.values.FontSize;
    plan.text = EditPlan::Text::kKeepTheirsAside;
    return plan;
  }
  const bool textTheirs = !in.theirs.SameText(in.fileText);
  const bool textMine = !in.mine.SameText(in.base);
  const bool differ = textTheirs && !in.theirs.SameText(in.mine);
  // Merged only against a base that both the file and the note came from.
  const bool canMerge = in.baseText && in.theirText && in.myText;
  std::optional<MergedText> merged;
  if (differ && canMerge && textMine) merged = MergeLines(*in.baseText, *in.myText, *in.theirText);
  // Where the texts are merged, the other side's note is another machine's, whose place on its
  // own screens is no place for this window: the frame stays the note's own.
  plan.takeFrame = !merged && !in.theirs.SameFrame(in.base) && in.mine.SameFrame(in.base);
  plan.takeFontSize = in.theirs.values.FontSize != in.base.values.FontSize &&
                      in.mine.values.FontSize == in.base.values.FontSize;
  if (merged) {
    plan.text = EditPlan::Text::kTakeMerged;
    plan.merged = std::move(*merged);
  } else if (differ && !textMine) {
    plan.text = EditPlan::Text::kTakeTheirs;
    plan.keepTypedAside =
        !in.mine.SameText(in.takenText) && !HoldsEveryLineOfTheNote(in.theirText, in.myText);
  } else if (differ) {
    plan.text = EditPlan::Text::kKeepTheirsAside;
  }
  return plan;
}

CopyPlan PlanConflictCopy(const std::u16string& mine, const std::u16string& theirs,
                          const MergeBase& ancestor, const MergeBase& base) {
  CopyPlan plan;
  if (HoldsEveryLine(mine, theirs)) return plan;  // nothing in it that the note lacks
  const auto take = [&plan](MergedText& merged) {
    plan.outcome = CopyPlan::Outcome::kMerged;
    plan.merged = std::move(merged);
    return plan;
  };
  // The text the note's last write came from is what a version of that write that a sync tool
  // kept aside comes from too: the merge may change the note's lines as the copy changed them,
  // as long as it keeps every line the note added to it (an ancestor they did not both come from
  // would lose some).
  if (ancestor) {
    std::optional<MergedText> merged = MergeLines(*ancestor, mine, theirs);
    if (merged && HoldsEveryLine(merged->text, LinesNotHeld(*ancestor, mine))) return take(*merged);
  }
  // The text the file held at the last read or write may be no ancestor of the copy at all (a
  // copy made while the note was closed): its merge is taken only when it keeps every line of the
  // note.
  if (base) {
    std::optional<MergedText> merged = MergeLines(*base, mine, theirs);
    if (merged && HoldsEveryLine(merged->text, mine)) return take(*merged);
  }
  if (!SharesAWordedLine(mine, theirs)) {
    plan.outcome = CopyPlan::Outcome::kAppended;
    plan.merged = MergedText{mine + u"\r\n" + LinesNotHeld(mine, theirs), false};
    return plan;
  }
  std::optional<std::u16string> united = UniteLines(mine, theirs);
  if (!united) {
    plan.outcome = CopyPlan::Outcome::kTooFar;
    return plan;
  }
  plan.outcome = CopyPlan::Outcome::kMerged;
  plan.merged = MergedText{std::move(*united), true};
  return plan;
}

}  // namespace vokil
