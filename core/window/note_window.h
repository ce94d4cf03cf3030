// The note window's logic: Form1 with its text area Text1 and timer Timer1, and the handlers
// that restore the note at start, save it at close, keep the text area filling the window and
// poll the screen's corner. All of it talks to the desktop through WindowServices.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/window/text_hash.h"
#include "core/window/window_services.h"
#include "core/store/note_file.h"

namespace vokil {

// The caption, exactly as the user sees it.
inline constexpr char16_t kCaption[] = u"簡易付箋紙システム 「ヴォキル」";
// Follow the caption in the title while the note's saves fail, or while its data file, edited by someone
// else, does not read: the user sees it without a dialog taking the keyboard.
inline constexpr char16_t kSaveFailingNotice[] = u" ― 保存できていません";
inline constexpr char16_t kFileUnreadableNotice[] = u" ― vokil.dat を読めません";

// The font size the text area shows for a stored one: the design's 12 points for a size the
// text area cannot take (not above zero, not finite, or beyond kLargestFontSize).
inline constexpr float kLargestFontSize = 2160.0f;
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

class Form1 final : public WindowEvents {
 public:
  // `services` must outlive the form. `notePath` names the data file; by default it is
  // "vokil.dat" next to the program.
  explicit Form1(WindowServices& services, std::function<std::filesystem::path()> notePath = {});

  // Events. Each runs its handler and turns any failure into the report.
  void Load() override;
  void Resize() override;
  CloseAnswer Unload() override;
  void Timer() override;
  void Settled() override;
  void EndSession() override;
  void Abandoned() override;
  void NoteFileChanged() override;

  // Handlers.
  void FitTextArea();
  void RestoreNote();
  void PlaceOnTop();
  void SaveNote();
  void PollCorner();
  // Writes the note when it differs from what was last written, leaving the window as it is.
  // A failure is only noted: the next change, and the close, try again.
  void AutosaveNote();
  // Takes in what someone else wrote into the data file while the note runs. With no unsaved
  // change the file is taken whole; otherwise its options and font size are taken and the note
  // keeps its own text and place, the file's other text kept in a copy beside it. A file that
  // does not read is shown in the caption and not written over until the note changes.
  void ReloadNoteFile();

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
  // Writes `values` and the text area's text to the data file, first keeping the bytes of a file
  // that did not decode. Throws NoteFileError. Touches no window.
  void WriteNote(const NoteState& values);
  // Writes the note as it stands when it changed, touching no window and showing nothing: for
  // a desktop that is gone and a run that ends on a failure. Failures go to stderr.
  void WriteWhatIsHeld() noexcept;
  // Copies the data file, edited by someone else, aside before the note's text replaces it.
  void KeepEditedText(const std::filesystem::path& path) noexcept;
  // Whether a write now would only replace someone else's file that does not read with what
  // the note held before, which is no reason to destroy it.
  bool HoldingBadFile() const;
  // Applies the options and font size of `file`, turning the topmost placement and the
  // corner poll on or off as they changed.
  void TakeOptions(const NoteState& file);
  // Applies the geometry of `note`, brought onto a screen, and its text unless BlankOnStart,
  // which it takes over.
  void TakePlaceAndText(NoteState&& note);
  // Shows after the caption whether the last save failed, and whether the file reads.
  void ShowSaveFailing(bool failing);
  void ShowFileUnreadable(bool unreadable);
  void ShowCaption();
  // Notes the data file's stamp as this note reads or writes it.
  void TakeStamp(const std::filesystem::path& path);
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
  };
  // The note as the window now holds it.
  NoteDigest CollectDigest() const;
  bool SameAsWritten(const NoteDigest& note) const { return lastWritten_ && note == *lastWritten_; }

  std::optional<NoteDigest> lastWritten_;  // what the data file holds since this run wrote it
  // The note was restored from its file, or started from the design without one. Until then
  // nothing may write the data file: it may hold a note that this run could not read.
  bool restored_ = false;
  NoteFileReading reading_;      // how the data file was read: its encoding
  bool originalKept_ = false;    // the bytes of an undecodable file were copied aside
  bool saveFailing_ = false;     // the caption says so
  bool fileUnreadable_ = false;  // someone else's edit of the file does not read
  std::u16string unreadableReason_;  // why, in a few words
  std::u16string notice_;            // after the caption, as last set
  std::optional<NoteFileStamp> stamp_;  // the file as this note last read or wrote it
  std::optional<NoteFolderIdentity> startFolder_;  // the data file's folder at the start
  bool stampTrusted_ = false;           // an equal stamp means an unchanged file
};

}  // namespace vokil
