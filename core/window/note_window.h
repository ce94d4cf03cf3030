// The note window's logic: Form1 with its text area Text1 and timer Timer1, and the handlers
// that restore the note at start, save it at close, keep the text area filling the window and
// poll the screen's corner. Form1 turns the desktop's events into the note's handlers and
// applies what the note's document (NoteSync, note_sync.h) decides about the data file: it
// shows the caption and its notices, asks the dialogs and reports a failure. All of it talks
// to the desktop through WindowServices.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/store/note_file.h"
#include "core/window/font_size.h"
#include "core/window/frame_placement.h"
#include "core/window/note_history.h"
#include "core/window/note_messages.h"
#include "core/window/note_sync.h"
#include "core/window/recheck_schedule.h"
#include "core/window/reconcile.h"
#include "core/window/window_services.h"

namespace vokil {

// The caption, exactly as the user sees it.
inline constexpr char16_t kCaption[] = u"簡易付箋紙システム 「ヴォキル」";
// Follow the caption in the title while the note's saves fail, or while its data file, edited
// by someone else, does not read: the user sees it without a dialog taking the keyboard.
inline constexpr char16_t kSaveFailingNotice[] = u" ― 保存できません";
inline constexpr char16_t kFileUnreadableNotice[] = u" ― vokil.dat を読み込めません";

// The font size the text area shows for a stored one: the design's 12 points for a size the
// text area cannot take (see TakesFontSize).
[[nodiscard]] float UsableFontSize(float points);

// Where the note lives, decided once at the program's start (NoteFilePath: beside the program,
// or in the user's data folder for a program folder that takes no new files). A failure to tell
// is said through `services` and on standard error, and gives nothing: the program then ends.
[[nodiscard]] std::optional<std::filesystem::path> PlaceNote(WindowServices& services);

class Form1 final : public WindowEvents {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `services` must outlive the form. `notePath` is the data file, decided once by the program's
  // start (NoteFilePath): the note never moves to another file while it runs. `clock` tells the
  // time for what the note looks at again later (a failed save, a file still being written); by
  // default the steady clock. `user` says where the note keeps what goes beyond its folder
  // (UserFilesOfTheNote; empty: nothing beyond the folder and the run, and no history).
  // `localClock` tells the local time that the history's versions are named and thinned by.
  Form1(WindowServices& services, std::filesystem::path notePath, Clock clock = {},
        UserFiles user = {}, NoteHistory::LocalClock localClock = {});

  // Events. Each runs its handler and turns any failure into the report.
  void Load() override;
  void Resize() override;
  CloseAnswer Unload() override;
  void Timer() override;
  void Settled() override;
  void EndSession() override;
  bool UnsavedAtEnd() const override { return unsavedAtEnd_; }
  void Abandoned() override;
  void NoteFileChanged() override;
  void Recheck() override;
  void MenuChosen(NoteMenuEntry entry) override;
  void SelectionAboutToBeReplaced(std::uint64_t selected, std::uint64_t total) override;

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
  // Takes in what someone else wrote into the data file while the note runs, as the note's
  // document decides (the options always; the font size, the frame and the text where the file
  // changed them and the note did not; a text changed on both sides merged by lines), and the
  // conflict copies that sync tools leave beside the file. A file that does not read is shown
  // in the caption; one that may be half-written is looked at again.
  void ReloadNoteFile();
  // Looks again at what asked for it: a failed save, a file being written, an unwatched file,
  // a merged text to write.
  void LookAgain();
  // The context menu's entries: the data file in the desktop's text editor, whose saved edit
  // the file watch then brings in; and the version with what the first record's fields do.
  void EditSettings();
  void ShowAbout();
  // The note's earlier versions, and the way back to one of them: the chosen one goes into the
  // text area as one change that the user's undo takes back, once the text it replaces has
  // become a version itself.
  void ShowVersions();
  // After the user's changes settled: the text becomes a version when it changed since the
  // last one and that is kVersionInterval ago.
  void KeepVersion();

  // The option flags; on only when exactly 1. Set from the file at the start and at every
  // reload of an edit.
  std::int16_t BlankOnStart = 0;
  std::int16_t StayOnTop = 0;
  std::int16_t CornerFocus = 0;

 private:
  // The text area's text as a caller has just read it (its digest, and the text itself where it
  // held it), for a step that replaces it before anything else changes it.
  struct Shown {
    std::optional<NoteDigest> digest;
    std::optional<std::u16string> text;
  };

  // Runs a handler; a failure goes to the report instead of into the event loop.
  void Guarded(void (Form1::*handler)()) noexcept;
  void ReportUnhandledFailure(const std::exception* failure) noexcept;
  // Claims the data file, then restores the note; another note open on the same file is
  // brought forward instead, and this one ends without touching the file.
  void StartNote();
  // Runs SaveNote; returns the failure's text, which also goes to stderr, if it failed.
  std::optional<std::u16string> TrySaveNote() noexcept;
  // Writes the note through its document and says the copies made on the way. Throws
  // NoteFileError (NoteFileChangedMeanwhile where someone changed the file during the write,
  // which then stays theirs).
  // `digest`, the note as the caller just hashed it, where known, spares the save a copy of a
  // text too long to merge against, and the start's version another read of the text.
  void WriteNote(NoteSync::Replace replace = NoteSync::Replace::kUnlessChanged,
                 const std::optional<NoteDigest>& digest = std::nullopt);
  // Writes the note as it stands when it changed, touching no window and showing nothing: for
  // a desktop that is gone and a run that ends on a failure. Failures go to stderr.
  [[nodiscard]] HeldWrite WriteWhatIsHeld() noexcept;
  // Says, once a run, which character made a save of a code page 932 file write UTF-8.
  void TellWhyUtf8();
  // The note as the window holds it, for its document.
  [[nodiscard]] NoteView View() const;
  // Applies what a look at the data file found.
  void ApplyFileOutcome(FileOutcome&& outcome);
  void ApplyEdit(FileOutcome& outcome);
  void ApplyCopies(CopiesOutcome&& outcome);
  // Puts a merged text into the text area; it is written soon. False when the text area could
  // not hold it whole.
  bool TakeMerged(std::u16string merged, Shown shown = {});
  // Puts a text that came from the file or a merge into the text area as the edits that turn
  // its text into it, so that the caret, the selection and the undo history stay with their own
  // words (the whole text goes in one undo step); as a whole new text where the two are too far
  // apart or too long to compare. False when the text area could not hold it whole.
  // `shown`, where the caller has read it, is what the text area holds now.
  [[nodiscard]] bool ReplaceText(std::u16string text, Shown shown = {});
  void ShowKept(const KeptCopy& kept);
  // Takes the text as the window holds it as a version of `kind`, unless the last version holds
  // it already, and says what went wrong; with `retry`, a failure is tried again on the
  // schedule (a version of the changing text, which is still there to take later).
  void TakeVersion(VersionKind kind, bool retry = false);
  // The same of the text `text` hands, which the text area holds and `shown` is the digest of.
  void TakeVersion(VersionKind kind, const TextPieces& text, const NoteDigest& shown, bool retry);
  // The text the note started with, as a version, once the text area holds another: before
  // the first write or replace after that, from the copy held or the data file. `shown`, where
  // known, is the text area's text as the caller hashed it.
  void TakeStartVersion(const std::optional<NoteDigest>& shown = std::nullopt);
  // Its text, where it is due: the copy held or the data file's, taken off the note's hands;
  // and the version made of it.
  // `shown`, where known, is the text area's text as the caller hashed it.
  [[nodiscard]] std::optional<std::u16string> RescueStartText(
      const std::optional<NoteDigest>& shown = std::nullopt);
  void KeepStartVersion(std::optional<std::u16string> text) noexcept;
  void ApplyVersionTaken(VersionTaken&& taken, bool retry);
  // Writes a version through the history, unless the data file's folder was replaced.
  [[nodiscard]] VersionTaken WriteVersion(VersionKind kind, const TextPieces& text,
                                          const NoteDigest& digest);
  // Applies the options of `file`, and its font size when `withFontSize`, turning the topmost
  // placement and the corner poll on or off as they changed.
  void TakeOptions(const NoteState& file, bool withFontSize);
  // Applies the geometry of `note`, brought onto a screen.
  void TakeFrame(const NoteState& note);
  // A save failed or worked: the caption says so, and a failed one is tried again later.
  void SaveFailed();
  void SaveWorked();
  // Sets the one recheck timer for the earliest of what waits for it.
  void ScheduleRecheck();
  std::chrono::steady_clock::time_point Now() const { return clock_(); }
  // Shows after the caption whether the last save failed, and whether the file reads.
  void ShowSaveFailing(bool failing);
  // The file does not read, `why` in a few sentences: said in the note's notice when new.
  void ShowFileUnreadable(const std::u16string& why);
  void ShowFileReads();
  void ShowCaption();
  // The note's values as the window now holds them, without its text, which is read from the
  // text area in pieces where it is needed.
  [[nodiscard]] NoteState CollectValues() const;
  void MoveOntoScreen();
  [[nodiscard]] float Frame(AskedFrame::Edge edge) const;
  void SetFrame(AskedFrame::Edge edge, float twips);

  WindowServices& services_;
  Clock clock_;
  NoteSync sync_;  // the data file as the note knows it
  RecheckSchedule schedule_;
  AskedFrame frame_;
  bool saveFailing_ = false;     // the caption says so
  bool toldUtf8_ = false;        // the note said why its file is written in UTF-8
  bool unsavedAtEnd_ = false;    // the last EndSession could not save the text
  bool fileUnreadable_ = false;  // someone else's edit of the file does not read: the caption says
  std::u16string unreadableReason_;  // why, as the notice last said it
  std::u16string notice_;            // after the caption, as last set
  // The note's history, where the note keeps one; when this run last took a version; whether
  // the start's version is still to come, and the hash and length of its text; whether the
  // last version failed (said once).
  std::optional<NoteHistory> history_;
  std::optional<std::chrono::steady_clock::time_point> lastVersionAt_;
  bool startVersionDue_ = false;
  NoteDigest startText_;
  std::u16string startTextHeld_;  // that text, where it is small
  bool versionFailing_ = false;
};

}  // namespace vokil
