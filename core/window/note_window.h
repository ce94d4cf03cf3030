// The note window's logic: Form1 with its text area Text1 and timer Timer1, and the handlers
// that restore the note at start, save it at close, keep the text area filling the window and
// poll the screen's corner. All of it talks to the desktop through WindowServices.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/window/font_size.h"
#include "core/window/line_merge.h"
#include "core/window/text_hash.h"
#include "core/window/window_services.h"
#include "core/store/note_file.h"

namespace vokil {

// The caption, exactly as the user sees it.
inline constexpr char16_t kCaption[] = u"簡易付箋紙システム 「ヴォキル」";
// Follow the caption in the title while the note's saves fail, or while its data file, edited
// by someone else, does not read: the user sees it without a dialog taking the keyboard.
inline constexpr char16_t kSaveFailingNotice[] = u" ― 保存できていません";
inline constexpr char16_t kFileUnreadableNotice[] = u" ― vokil.dat を読めません";

// The font size the text area shows for a stored one: the design's 12 points for a size the
// text area cannot take (see TakesFontSize).
float UsableFontSize(float points);

// The smallest outer frame, in pixels, that still shows a title bar to grab and a line of text.
inline constexpr std::int32_t kSmallestFrameWidth = 100;
inline constexpr std::int32_t kSmallestFrameHeight = 50;
// How much of the frame's top edge must lie on a screen for the user to grab the title bar.
inline constexpr std::int32_t kGrabPixels = 30;

// Where an outer frame (pixels) goes so that the user can see it and grab its title bar. A frame
// of a usable size whose title bar lies on a screen stays exactly as it is. Otherwise it is made
// no smaller than the smallest frame and no larger than the screen it lands on (the one it covers
// most, or the nearest one when it is off every screen), and moved just far enough that its top
// edge lies on that screen.
ScreenArea KeepOnScreen(const ScreenArea& frame, const std::vector<ScreenArea>& screens);

// The longest text, in UTF-16 code units (8 MiB), that the note keeps a second copy of to merge
// against: far more than anyone types by hand, small enough to hold twice.
inline constexpr std::size_t kLongestMergedText = std::size_t{1} << 22;

class Form1 final : public WindowEvents {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `services` must outlive the form. `notePath` names the data file; by default it is
  // "vokil.dat" next to the program. `clock` tells the time for what the note looks at again
  // later (a failed save, a file still being written); by default the steady clock.
  explicit Form1(WindowServices& services, std::function<std::filesystem::path()> notePath = {},
                 Clock clock = {});

  // Events. Each runs its handler and turns any failure into the report.
  void Load() override;
  void Resize() override;
  CloseAnswer Unload() override;
  void Timer() override;
  void Settled() override;
  void EndSession() override;
  void Abandoned() override;
  void NoteFileChanged() override;
  void Recheck() override;
  void MenuChosen(NoteMenuEntry entry) override;

  // Handlers.
  void FitTextArea();
  void RestoreNote();
  void PlaceOnTop();
  void SaveNote();
  void PollCorner();
  // Writes the note when it differs from what was last written, leaving the window as it is.
  // A failure is shown after the caption and tried again on a timer that backs off, until a
  // save works or nothing is left unsaved.
  void AutosaveNote();
  // Takes in what someone else wrote into the data file while the note runs, field by field:
  // the options always; the font size, the frame and the text where the file changed them and
  // the note did not. A text changed on both sides is merged by lines against the text the file
  // held when the note last read or wrote it (where both changed the same lines, both versions
  // stay, the note's first, and the file's is also copied aside); a text too large or too far
  // apart to merge stays the note's, the file's copied aside. A file that replaces the note's
  // own last write without the words that write added has them merged back. A text the user
  // typed in this run that the file's replaces is copied aside first. A file that does not
  // read is shown in the caption, not written over until the note changes, and kept aside
  // before it is. A text whose quote never closes, or a file that ends before its text, is
  // waited on: it may be half-written. The conflict copies that sync tools leave beside the
  // file are merged in too, each once.
  void ReloadNoteFile();
  // Looks again at what asked for it: a failed save, a file being written, an unwatched file.
  void LookAgain();
  // The context menu's entries: the data file in the desktop's text editor, whose saved edit
  // the file watch then brings in; and the version with what the first record's fields do.
  void EditSettings();
  void ShowAbout();

  // The option flags; on only when exactly 1. Only RestoreNote sets them.
  std::int16_t BlankOnStart = 0;
  std::int16_t StayOnTop = 0;
  std::int16_t CornerFocus = 0;

 private:
  // Runs a handler; a failure goes to the report instead of into the event loop.
  void Guarded(void (Form1::*handler)()) noexcept;
  void ReportUnhandledFailure(const std::exception* failure) noexcept;
  // Claims the data file, then restores the note; another note open on the same file is
  // brought forward instead, and this one ends without touching the file.
  void StartNote();
  // Runs SaveNote; returns the failure's text, which also goes to stderr, if it failed.
  std::optional<std::u16string> TrySaveNote() noexcept;
  // Writes `values` and the text area's text to the data file, first keeping aside the file's
  // bytes when they must not be lost (see keepBeforeWrite_); when that copy cannot be made,
  // nothing is written. Throws NoteFileError. Touches no window but the notice.
  void WriteNote(const NoteState& values);
  // Says, once a run, which character made a save of a code page 932 file write UTF-8.
  void TellWhyUtf8();
  // Makes the copy that must come before a write. Throws NoteFileError when it cannot.
  void KeepBeforeWrite(const std::filesystem::path& path);
  // How WriteWhatIsHeld went: the note written now; nothing changed since its last write; not
  // written over a file someone else's edit left unreadable; no file of this run to write (the
  // note never read its file); the write failed.
  enum class HeldWrite { Written, AlreadyWritten, BadFileLeft, FileUntouched, Failed };
  // Writes the note as it stands when it changed, touching no window and showing nothing: for
  // a desktop that is gone and a run that ends on a failure. Failures go to stderr.
  [[nodiscard]] HeldWrite WriteWhatIsHeld() noexcept;
  // Copies the data file aside as `kind` and tells the user where; false when the copy could
  // not be made, which then must come before the next write.
  bool KeepFileAside(const std::filesystem::path& path, const char* kind) noexcept;
  // Whether `text` holds every line of the note's text, as an edit that only added to it does:
  // nothing typed would be lost to it.
  bool HoldsEveryLineOfTheNote(std::u16string_view text) const;
  // Writes the note's own text aside as a copy before a reload replaces it.
  void KeepTypedText(const std::filesystem::path& path) noexcept;
  // Whether a write now would only replace someone else's file that does not read (or is still
  // being written) with what the note held before, which is no reason to destroy it.
  bool HoldingBadFile() const;
  // Applies the options of `file`, and its font size when `withFontSize`, turning the topmost
  // placement and the corner poll on or off as they changed.
  void TakeOptions(const NoteState& file, bool withFontSize);
  // Applies the geometry of `note`, brought onto a screen.
  void TakeFrame(const NoteState& note);
  // Puts the file's text into the text area; a text that it cannot hold whole makes the file's
  // bytes worth keeping before the next write, and gives false.
  bool TakeText(std::u16string text);
  // Takes in an edit of the file that reads: what the file changed and the note did not.
  void TakeEdit(NoteState&& file, const std::filesystem::path& path);
  // The data file part of ReloadNoteFile.
  void ReloadDataFile(const std::filesystem::path& path);
  // A file that may still be being written (`before` its stamp when last seen): true while it
  // is waited on, neither taken nor written over; false once it has stood still long enough.
  bool WaitingOnWriter(const std::optional<NoteFileStamp>& before);
  // Puts `merged` into the text area in place of the note's own text, and has it written soon.
  void TakeMerged(std::u16string merged);
  // The text the note's write added to `prior` merged back into the file's `theirs`, which
  // replaced that write; nothing when `theirs` already holds every line the write added, or the
  // texts are too far apart: the file's text is then taken as it is.
  std::optional<MergedText> MergeOwnWriteBack(const std::u16string& prior,
                                              const std::u16string& theirs) const;
  // The text area's whole text, or nothing beyond kLongestMergedText.
  std::optional<std::u16string> HeldText() const;
  // Whether baseText_ is the text of both the file and the note's last read or write of it.
  bool CanMerge() const;
  // Merges the conflict copies beside the data file that are new, or changed since last read.
  void TakeConflictCopies(const std::filesystem::path& path);
  void TakeConflictCopy(const std::filesystem::path& copy);
  // The copy a file read with `reading` needs before a write replaces it; empty when none.
  static const char* KeepNeededFor(const NoteFileReading& reading);
  // Whether the data file is as this note last read or wrote it, by its stamp.
  bool FileAsLastSeen(const std::filesystem::path& path) const;
  // A save failed or worked: the caption says so, and a failed one is tried again later.
  void SaveFailed();
  void SaveWorked();
  // Sets the one recheck timer for the earliest of what waits for it.
  void ScheduleRecheck();
  void RereadIn(int milliseconds);
  std::chrono::steady_clock::time_point Now() const { return clock_(); }
  // Shows after the caption whether the last save failed, and whether the file reads.
  void ShowSaveFailing(bool failing);
  // The file does not read, `why` in a few sentences: said in the note's notice when new.
  void ShowFileUnreadable(const std::u16string& why);
  void ShowFileReads();
  void ShowCaption();
  // Notes the data file's stamp as this note reads it, or as it has just written it.
  void TakeStamp(const std::filesystem::path& path);
  void TakeOwnStamp(const std::filesystem::path& path);
  // The note's values as the window now holds them, without its text, which is read from the
  // text area in pieces where it is needed.
  NoteState CollectValues() const;
  void MoveOntoScreen();

  // The outer frame's edges and extents in twips. The desktop measures whole pixels, so a stored
  // 2302.5 reads back as 2310; while the desktop still reports the pixel that the twips asked for
  // round to, the window has not moved and the twips asked for stand, so that a note closed
  // untouched writes back the very figures it read.
  enum Edge { kLeft, kTop, kWidth, kHeight };
  float Frame(Edge edge) const;
  void SetFrame(Edge edge, float twips);
  std::array<std::optional<float>, 4> askedTwips_;

  WindowServices& services_;
  std::function<std::filesystem::path()> notePath_;
  Clock clock_;
  // A note told from another without keeping a second copy of its text, which for a large
  // note would cost as much memory as the text area itself: its values and a hash of the text.
  struct NoteDigest {
    NoteState values;  // with no text
    std::uint64_t textHash = 0;
    std::uint64_t textLength = 0;

    // `values` but for their text, with the hash of the text that goes with them.
    static NoteDigest Of(const NoteState& values, const TextHash& text);
    static NoteDigest Of(const NoteState& note);
    bool operator==(const NoteDigest&) const = default;
    bool SameText(const NoteDigest& other) const {
      return textHash == other.textHash && textLength == other.textLength;
    }
  };
  // The note as the window now holds it.
  NoteDigest CollectDigest() const;
  bool SameAsWritten(const NoteDigest& note) const { return lastWritten_ && note == *lastWritten_; }

  // What the data file holds as far as the note knows (it read or wrote it), but for the text
  // of a note started blank, which stays the note's own until the user types.
  std::optional<NoteDigest> lastWritten_;
  NoteDigest fileText_;   // the text the data file holds, as last read or written
  NoteDigest takenText_;  // the text that came from the file into the text area, last
  // The text the data file held when the note last read or wrote it, to merge against: kept
  // only up to kLongestMergedText, so that a large note is not held once more; without it, a
  // text changed on both sides stays the note's and the file's is copied aside.
  std::optional<std::u16string> baseText_;
  // What the file held before the note's own last write, while that write is the last the note
  // knows of the file: the common ancestor to merge the write back against when a sync tool's
  // "newer wins" replaces it.
  std::optional<std::u16string> priorText_;
  // The conflict copies looked at, by name, with their stamps then.
  std::map<std::filesystem::path, std::optional<NoteFileStamp>> conflictCopiesSeen_;
  // The note was restored from its file, or started from the design without one. Until then
  // nothing may write the data file: it may hold a note that this run could not read.
  bool restored_ = false;
  NoteFileReading reading_;      // how the data file was read: its encoding
  // The kind of copy of the data file that must be made before the next write replaces it
  // ("undecodable", "original", "unreadable", "edited"); empty when none.
  std::string keepBeforeWrite_;
  bool saveFailing_ = false;     // the caption says so
  bool toldUtf8_ = false;        // the note said why its file is written in UTF-8
  bool fileUnreadable_ = false;  // someone else's edit of the file does not read: the caption says
  bool badEdit_ = false;         // and its bytes are there to keep: not written over untouched
  std::u16string unreadableReason_;  // why, as the notice last said it
  std::u16string notice_;            // after the caption, as last set
  std::optional<NoteFileStamp> stamp_;  // the file as this note last read or wrote it
  std::optional<NoteFolderIdentity> startFolder_;  // the data file's folder at the start
  bool stampTrusted_ = false;           // an equal stamp means an unchanged file
  // The file's text opened a quote that never closed, first seen then: someone may be writing.
  bool unfinished_ = false;
  std::chrono::steady_clock::time_point unfinishedSince_;
  bool watching_ = false;  // the desktop tells of changes to the file
  // The desktop is gone (Abandoned came): nobody can answer a question any more.
  bool desktopGone_ = false;
  // What waits for the recheck timer, each when it is due.
  // saveAt_: a merged text waits to be written.
  std::optional<std::chrono::steady_clock::time_point> retryAt_, rereadAt_, pollAt_, saveAt_;
  int retryDelay_ = 0;   // ms before the last failed save was to be tried again
  int rereadDelay_ = 0;  // ms before a file that could not be read is read again
};

}  // namespace vokil
