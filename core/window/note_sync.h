// The note's document as its file knows it: what the data file holds as far as the note knows
// (its digest and, for a text small enough, the text itself), its stamp, the folder it started
// in, how it was read, the copy owed before the next write replaces it, whether someone is
// still writing it, and the conflict copies already taken in. It reads, writes and looks at the
// file, and decides what an edit means for the note (reconcile.h); it never touches the window:
// it reads the note's text in pieces, and answers with outcomes that the window applies.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/store/kept_copies.h"
#include "core/store/note_file.h"
#include "core/window/merged_copies.h"
#include "core/window/reconcile.h"

namespace vokil {

// The kinds of copies of the data file (or of the note's text) kept beside it.
enum class KeptKind {
  kNone,
  kEdited,       // someone else's edit that the note did not take whole
  kTyped,        // the text typed in this run, which an edit of the file replaced
  kUnreadable,   // an edit that does not read
  kUndecodable,  // a file with bytes that are no characters
  kOriginal,     // a file written otherwise than the note writes it
};
// The word in the copy's name ("vokil.dat.edited-20240601-101500").
[[nodiscard]] const char* KeptKindName(KeptKind kind);

struct KeptCopy {
  KeptKind kind = KeptKind::kNone;
  std::filesystem::path copy;
  // How many copies of the kind pile up past the cap, holding words nothing else holds.
  std::size_t pilingUp = 0;
};

// The note as the window holds it: its values (without the text) and its text in pieces.
struct NoteView {
  NoteState values;
  TextPieces text;
  // The text's length in UTF-16 units where the window knows it already (from a digest): a save
  // then knows before it reads the text whether to keep a copy of it to merge against.
  std::optional<std::uint64_t> textLength;
};

// Why the data file does not read, as the note tells the user.
struct FileUnreadable {
  // The store's failure; for a text whose quote never closes, `unclosedText` instead.
  std::optional<NoteFileFailure> failure;
  bool unclosedText = false;
};

// What the note's window does after the document looked at its file again.
struct FileOutcome {
  enum class Kind {
    kNothing,     // as the note last read or wrote it, or its own write
    kRemoved,     // no file: the note's text is in no file, so it is written again soon
    kWaiting,     // perhaps half-written: read again at `rereadIn`
    kUnreadable,  // does not read: `unreadable` says why
    kEdit,        // an edit that reads: apply `file`'s options and `plan`
  };
  Kind kind = Kind::kNothing;
  NoteState file;  // for kEdit: the file's values; its text only for kTakeTheirs
  EditPlan plan;   // for kEdit
  // For kEdit: the text area's text as the look read it (its text only where the look had to
  // hold it), for what replaces it next, before anything changes it: it is not read again.
  NoteDigest shown;
  std::optional<std::u16string> shownText;
  FileUnreadable unreadable;
  // Read again after this wait, or after the next wait of the reread's back-off (a file the
  // system would not let the note read for a moment).
  std::optional<std::chrono::milliseconds> rereadIn;
  bool rereadBackingOff = false;
  bool fileReads = false;   // the file read: the caption's "does not read" goes
  bool readWorked = false;  // the system let the note read it: the reread's back-off ends
  // The copies made on the way, for the note's notice.
  std::vector<KeptCopy> kept;
  // A copy that had to be made could not be: it is owed before the next write, which fails
  // until it is made.
  bool copyOwed = false;
};

// What the conflict copies beside the file bring.
struct CopiesOutcome {
  std::optional<std::u16string> text;  // the note's text with every copy's lines in it
  struct Merged {
    std::filesystem::path copy;
    bool clashed = false;
    bool appended = false;  // another note's lines, added after the note's text
  };
  std::vector<Merged> merged;
  // Copies not merged because the note is too large to merge into.
  std::vector<std::filesystem::path> tooLarge;
  // Names of conflict copies that are not read: a link, a folder, a pipe, or unreadable.
  std::vector<NoteFileFailure> skipped;
  std::optional<std::chrono::milliseconds> rereadIn;  // a copy still being written
};

// How a write went, beyond the failure it throws.
struct WriteOutcome {
  bool encodingChanged = false;  // written in another encoding than it was read in
};

// The note's files outside its folder, in the user's own folders (which sync tools do not carry),
// each empty where there is none: the memory of the conflict copies merged (merged_copies.h) and
// the folder of the emergency copies of a text that could not be saved.
struct UserFiles {
  std::filesystem::path mergedCopies;
  std::filesystem::path emergencyFolder;
  // This machine's name in the note's history (ThisMachine): with it, the copies the note keeps
  // go into the history folder beside the data file, and the note keeps versions of its text
  // there; empty: copies beside the data file, and no history.
  std::string machine;
};
// Where they go for this user: the state folder and "emergency" in the data folder
// (UserNoteFolder), and this machine's name; nothing of what the environment names no place
// for.
[[nodiscard]] UserFiles UserFilesOfTheNote();

class NoteSync final {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `path` is the data file, decided once at the start; `clock` tells the time for the wait on
  // a file being written; `user` says where the note keeps what goes beyond its folder (empty:
  // the conflict copies merged are remembered within the run only, and no emergency copy is
  // written).
  NoteSync(std::filesystem::path path, Clock clock, UserFiles user = {});

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }
  // The file that saves replace, whichever link leads to it.
  [[nodiscard]] std::filesystem::path Resolved() const { return ResolveNoteFile(path_); }

  // At the start, once this note holds the claim: notes the folder, which saves then never
  // leave, and removes what a killed save left.
  void Begin();
  // Reads the file at the start: nothing when there is none. The text's line ends are made
  // CR LF. Throws NoteFileError when it does not read.
  [[nodiscard]] std::optional<NoteState> ReadAtStart();
  // The file could not be read and was moved aside: the note starts from the design.
  void StartAfresh();
  // The start is done: `now` is the note as the window holds it. `shownWhole` is false when the
  // text area could not hold the file's text; `blank` when it did not show it (BlankOnStart).
  void Restored(const NoteView& now, bool shownWhole, bool blank);
  [[nodiscard]] bool Started() const { return restored_; }
  // Whether the file changed since the start read it (an edit before the watch began).
  [[nodiscard]] bool ChangedSinceStart() const;

  // Looks at the file again after an event, or before a write, and decides what its edit means.
  [[nodiscard]] FileOutcome LookAtFile(const NoteView& now);
  // The window could not hold the text it was given by the last outcome (`merged` for a merge):
  // the file's bytes are owed a copy before the next write, and the note's own text stands.
  void TextNotWhole(const NoteView& now, bool merged);
  // Reads the conflict copies that are new or changed since last read, and merges them.
  [[nodiscard]] CopiesOutcome TakeConflictCopies(const NoteView& now);

  // Before a write: makes the copy the file is owed, if any (nothing when no file is there).
  // Throws NoteFileError when it cannot, or when the file's folder is no longer the one the note
  // started in: then nothing may be written.
  [[nodiscard]] std::optional<KeptCopy> PayOwedCopy(const NoteView& now);
  // Whether a write looks at the file once more right before it replaces it, and gives way to
  // someone who changed it meanwhile (NoteFileChangedMeanwhile); or writes whatever stands there,
  // for a last write with nobody left to take an edit in (OweCopyOfAnUnseenEdit keeps it aside).
  enum class Replace { kUnlessChanged, kWhatever };
  // Writes the note, making the copy owed first. Throws NoteFileError; nothing is written when
  // the copy cannot be made, or the file's folder is no longer the one the note started in.
  WriteOutcome Write(const NoteView& now, Replace replace = Replace::kUnlessChanged);
  // Before a last write with nobody to take an edit in (the desktop gone): an edit that no
  // event brought is owed a copy.
  void OweCopyOfAnUnseenEdit();

  // The note as `now` holds it, its text hashed.
  [[nodiscard]] static NoteDigest DigestOf(const NoteView& now);
  // The note's text whole, or nothing past kLongestMergedText (read no further than the bound,
  // and not at all where the view's length says it is past it).
  [[nodiscard]] static std::optional<std::u16string> HeldText(const NoteView& view);
  // Whether a write of the note (`now`) would only replace someone else's file that does not
  // read (or is still being written) with what the note held before, which is no reason to
  // destroy it.
  [[nodiscard]] bool HoldingBadFile(const NoteDigest& now) const;
  [[nodiscard]] bool SameAsWritten(const NoteDigest& note) const {
    return lastWritten_ && note == *lastWritten_;
  }
  // Someone may be writing the file: neither taken in nor written over until the reread.
  [[nodiscard]] bool WaitingOnWriter() const { return unfinished_; }
  [[nodiscard]] NoteEncoding Encoding() const { return reading_.encoding; }
  // Whether the folder at the file's path is still the one the note started in.
  [[nodiscard]] bool FolderReplaced() const;

  // The text the data file holds now, with CR LF line ends; throws NoteFileError when it does
  // not read.
  [[nodiscard]] std::u16string TextInFile() const;
  // Puts a conflict copy merged into the note into the history, where a note keeps one; its new
  // path (the old one where it stays).
  [[nodiscard]] std::filesystem::path FileMergedCopy(const std::filesystem::path& copy);
  // Puts the data file's copy at `copy` (of `kind`, moved aside) into the history, where a note
  // keeps one; its new path (the old one where it stays).
  [[nodiscard]] std::filesystem::path IntoHistory(const std::filesystem::path& copy,
                                                  const char* kind) const;
  [[nodiscard]] const std::string& Machine() const { return machine_; }

  // Keeps the note's own text aside as a copy of `kind`. Throws NoteFileError.
  [[nodiscard]] KeptCopy KeepNoteText(const NoteView& now, KeptKind kind) const;
  // The last resort of a run that ends while its saves fail (a stop signal, the session's end,
  // the desktop gone): the note's text, written into the emergency folder (UserFiles) under a
  // name of this note's own. Nothing when even that fails, or there is no such folder (said on
  // standard error).
  [[nodiscard]] std::optional<std::filesystem::path> WriteEmergencyCopy(const NoteView& now) const;
  // The emergency copies an earlier run of this note left and has not told of yet, each renamed
  // to say it was told of: for the notice at the start.
  [[nodiscard]] std::vector<std::filesystem::path> TakeEmergencyCopiesToTell() const;

  // The quiet wait for a file whose text never closes: read again after it, and judged a bad
  // edit when it has not changed in between.
  static constexpr std::chrono::milliseconds kUnfinishedWait{2000};

 private:
  std::chrono::steady_clock::time_point Now() const { return clock_(); }
  static KeptKind KeepNeededFor(const NoteFileReading& reading);
  [[nodiscard]] bool FileAsLastSeen() const;
  void TakeStamp();
  void TakeOwnStamp();
  // A file that may still be being written (`before` its stamp when last seen): true while it
  // is waited on, with the reread asked for in `outcome`; false once it has stood still long
  // enough.
  bool WaitOnWriter(const std::optional<NoteFileStamp>& before, FileOutcome& outcome);
  void ReadFailed(const NoteFileError& failure, const std::optional<NoteFileStamp>& before,
                  FileOutcome& outcome);
  void TakeEdit(NoteState&& file, const NoteView& now, FileOutcome& outcome);
  // Copies the data file aside as `kind` into `outcome`; a copy that cannot be made is owed.
  void KeepFileAside(KeptKind kind, const NoteView& now, FileOutcome& outcome);
  // Whether an old copy past the cap may go: the note (`now`) or the data file holds every line
  // of its text.
  [[nodiscard]] KeptCopyRemovable HeldElsewhere(const NoteView& now) const;
  // Whether baseLines_ are the text of both the file and the note's last read or write of it.
  [[nodiscard]] bool CanMerge() const;
  // The note's text as the conflict copies are merged into it, read once when first needed;
  // nothing when it is too long to merge.
  struct TextSoFar {
    bool read = false;
    std::optional<std::u16string> text;
  };
  // Reads one conflict copy and merges it into `text`.
  void TakeConflictCopy(const std::filesystem::path& copy, const NoteView& now, TextSoFar& text,
                        CopiesOutcome& outcome);

  std::filesystem::path path_;
  Clock clock_;
  // What the data file holds as far as the note knows (it read or wrote it), but for the text
  // of a note started blank, which stays the note's own until the user types.
  std::optional<NoteDigest> lastWritten_;
  NoteDigest fileText_;   // the text the data file holds, as last read or written
  NoteDigest takenText_;  // the text that came from the file into the text area, last
  // The text the data file held when the note last read or wrote it, to merge against, as its
  // lines' keys (a few bytes a line, not a second copy of the text): made only up to
  // kLongestMergedText, since a merge needs the note's and the file's texts whole too, which
  // are held no longer than that; without it, a text changed on both sides stays the note's and
  // the file's is copied aside.
  std::optional<LineHashes> baseLines_;
  // What the file held before the note's own last write, the same way: a common ancestor to
  // merge a sync tool's conflict copy against (the note's write kept aside when another
  // machine's, written from the same text, replaced it). Only a merge that keeps every line of
  // the note is taken.
  std::optional<LineHashes> priorLines_;
  // The file as the start read it, until the start is done.
  std::optional<NoteDigest> startFile_;
  std::optional<LineHashes> startLines_;
  bool startTextHasNul_ = false;
  // The conflict copies looked at, by name, with their stamps then; and those merged, across
  // runs.
  std::map<std::filesystem::path, std::optional<NoteFileStamp>> conflictCopiesSeen_;
  // Those seen that brought nothing the note lacked then: looked at again once an edit of the
  // file replaces the note's text, which may have taken out what they hold (a sync tool's "newer
  // wins" over the note's own write, whose words are then in its conflict copy only).
  std::set<std::filesystem::path> copiesWithNothingNew_;
  MergedCopies mergedCopies_;
  std::filesystem::path emergencyFolder_;
  std::string machine_;  // the history's name for this machine; empty: no history
  // The note was restored from its file, or started from the design without one. Until then
  // nothing may write the data file: it may hold a note that this run could not read.
  bool restored_ = false;
  NoteFileReading reading_;          // how the data file was read: its encoding
  KeptKind owed_ = KeptKind::kNone;  // the copy due before the next write replaces the file
  bool badEdit_ = false;  // someone else's edit does not read, and its bytes are there to keep
  std::optional<NoteFileStamp> stamp_;             // the file as this note last read or wrote it
  std::optional<NoteFolderIdentity> startFolder_;  // the data file's folder at the start
  bool stampTrusted_ = false;                      // an equal stamp means an unchanged file
  // The file's text opened a quote that never closed, first seen then: someone may be writing.
  bool unfinished_ = false;
  std::chrono::steady_clock::time_point unfinishedSince_;
};

}  // namespace vokil
