// What the note does with an edit of its file, decided from values alone: the digests of the
// note, the file and what both last agreed on, and the texts where they are small enough to
// hold. No file and no window: the note's document (note_sync.h) gathers the inputs and the
// window applies the plan, so that every rule of taking, merging and keeping aside is tested as
// a table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/note_file.h"
#include "core/window/line_ends.h"
#include "core/window/line_hashes.h"
#include "core/window/line_merge.h"
#include "core/window/text_hash.h"

namespace vokil {

// The longest text, in UTF-16 code units (8 MiB), that the note merges: far more than anyone
// types by hand, small enough for a merge to hold the note's text and the file's whole beside
// the text area's for a moment. The base is kept as its lines' keys (line_hashes.h), and only
// for texts within the bound, since no longer one is merged.
inline constexpr std::size_t kLongestMergedText = std::size_t{1} << 22;

// A note told from another without keeping a second copy of its text, which for a large note
// would cost as much memory as the text area itself: its values and a hash of the text.
struct NoteDigest {
  NoteState values;  // with no text
  std::uint64_t textHash = 0;
  std::uint64_t textLength = 0;

  // `values` but for their text, with the hash of the text that goes with them.
  static NoteDigest Of(const NoteState& values, const TextHash& text);
  static NoteDigest Of(const NoteState& note);
  bool operator==(const NoteDigest&) const = default;
  [[nodiscard]] bool SameText(const NoteDigest& other) const {
    return textHash == other.textHash && textLength == other.textLength;
  }
  [[nodiscard]] bool SameFrame(const NoteDigest& other) const {
    return values.Width == other.values.Width && values.Height == other.values.Height &&
           values.Top == other.values.Top && values.Left == other.values.Left;
  }
  void TakeTextOf(const NoteDigest& other) {
    textHash = other.textHash;
    textLength = other.textLength;
  }
};

// A digest of `text` alone (no values): what tells one version of a text from another.
[[nodiscard]] NoteDigest DigestOfText(std::u16string_view text);

// What the note knows when an edit of its file reads.
struct EditInputs {
  NoteDigest theirs;     // the file as it now reads
  NoteDigest mine;       // the note as the window holds it
  NoteDigest base;       // what the note and the file last agreed on (the note's last write)
  NoteDigest fileText;   // the text the file held as the note last read or wrote it
  NoteDigest takenText;  // the text that last came from the file into the note
  // The texts, each where it is known and no longer than kLongestMergedText: the file's new
  // text, the note's, and the base's (only while it is the text of both the file and the note's
  // last read or write), the base as its lines' keys (or a text, keyed when given).
  const std::u16string* theirText = nullptr;
  const std::u16string* myText = nullptr;
  MergeBase baseText;
  // How many U+FFFD replacement characters each text holds: an editor that showed the file in
  // the wrong encoding writes them for every character it could not read.
  std::size_t theirReplacements = 0, myReplacements = 0, baseReplacements = 0;
};

struct EditPlan {
  bool takeFontSize = false;  // the file changed it and the note did not
  bool takeFrame = false;     // the same for the frame, where the texts were not merged
  enum class Text {
    kKeep,             // the note's text stays: nothing to take
    kTakeTheirs,       // the file's text replaces the note's
    kTakeMerged,       // `merged` replaces the note's; it is written soon
    kKeepTheirsAside,  // both changed and no merge: the note's stays, the file's is copied aside
  };
  Text text = Text::kKeep;
  MergedText merged;
  // Before the file's text replaces the note's, the text typed in this run goes aside: the
  // file lacks some of its lines (a line the person deleted or corrected elsewhere, or an old
  // copy put back).
  bool keepTypedAside = false;
  // The file's text gained replacement characters that neither the note nor the base had (a
  // code page 932 file saved by an editor that read it as UTF-8): its first record is taken, the
  // note's text stays and is written back soon, and the file goes aside.
  bool damagedText = false;
  // A merge where both changed the same lines keeps both versions in the note and the file's
  // as it stood aside too.
  [[nodiscard]] bool KeepsTheirsAside() const {
    return text == Text::kKeepTheirsAside || (text == Text::kTakeMerged && merged.clashed);
  }
};

// The plan for an edit of the file that reads. The options are always the file's and are not
// part of the plan; so is the font size where only the file changed it. An edit made while the note
// has nothing unsaved is the person's (or their backup's, or another machine's): it is taken as it
// is, also where it lacks lines that the note wrote, which the note then keeps aside. A text
// changed on both sides is merged.
[[nodiscard]] EditPlan PlanEdit(const EditInputs& in);

// How many U+FFFD replacement characters `text` holds.
[[nodiscard]] std::size_t CountReplacements(std::u16string_view text);

// Whether `text` holds every line of the note's `mine`, as an edit that only added to it does:
// nothing typed would be lost to it. False when either is unknown or longer than
// kLongestMergedText (too long to compare).
[[nodiscard]] bool HoldsEveryLineOfTheNote(const std::u16string* text, const std::u16string* mine);

// How a conflict copy that a sync tool left comes into the note: merged against `ancestor` (the
// text the note's last write came from) when that keeps every line the note added to it, else
// against `base` (the text of the file's last read or write) when that keeps every line of the
// note (either none where unknown; each as its lines' keys, or a text); else, for a copy that
// shares a line of words with the note (a version of it), the note's text with the copy's lines
// that it lacks put in where the two differ; else (another note altogether, with no ancestor in
// common) those lines as one block after the note's text, so that neither is scrambled.
struct CopyPlan {
  enum class Outcome {
    kNothingNew,  // the note holds every line of the copy
    kTooFar,      // the two are too far apart to merge
    kMerged,      // `merged` is the note's text with the copy's lines in it
    kAppended,    // `merged` is the note's text with the copy's lines it lacked after it
  };
  Outcome outcome = Outcome::kNothingNew;
  MergedText merged;
};
[[nodiscard]] CopyPlan PlanConflictCopy(const std::u16string& mine, const std::u16string& theirs,
                                        const MergeBase& ancestor, const MergeBase& base);

}  // namespace vokil
