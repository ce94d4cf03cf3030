// What the note window asks of the desktop (WindowServices) and what the desktop tells it
// (WindowEvents): the one top-level window and its frame in twips, the screens, the text area that
// fills it (its text in pieces, its font), Timer1 and the pointer's position, the topmost
// placement, the claim on the data file and the watch of it, the one-shot recheck and the
// settle delays, the caption and its notice, the dialogs and the note's own notices, the context
// menu's entries and the text editor. The window logic sees only this interface, so it runs the
// same on the Qt desktop, on Windows and on the fake in the tests.
// Standard C++ only: text is UTF-16, paths are std::filesystem::path, and no name here is one
// that <windows.h> defines as a macro.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/window/note_menu.h"
#include "core/window/text_edits.h"
#include "core/window/twips.h"
#include "core/window/version_list.h"

namespace vokil {

enum class WindowState : int { Normal = 0, Minimized = 1, Maximized = 2 };

// What the window logic answers when the user asks to close the window.
enum class CloseAnswer { Close, KeepOpen };

// What the user chose after a failed save at close.
enum class SaveFailureChoice { KeepOpen, QuitWithoutSaving };

// What the user chose when the data file could not be read at start.
enum class ReadFailureChoice { Quit, StartAfresh };

// What a claim on the data file came to.
enum class [[nodiscard]] ClaimResult {
  Claimed,          // this note holds the file for its run
  HeldForThisFile,  // a running note holds this very file, and was asked to come forward
  // A running note holds the file's folder for another data file in it: one folder holds the
  // data file of one note only.
  FolderHeldForAnotherFile,
  Unavailable,  // no claim can be had here: the note goes on without one
};

// What a refused claim learned of the note that holds the folder; empty or 0 where it could
// not tell.
struct ClaimHolder {
  std::filesystem::path noteFile;  // that note's data file
  std::int64_t processId = 0;
};

// The pointer's position in screen pixels, origin at the primary screen's top-left corner.
struct POINT {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

using HWND = std::uintptr_t;  // the native window: an X11 window id, or a Win32 window handle

// A screen's area in pixels, origin at the primary screen's top-left corner.
struct ScreenArea {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// SetWindowPos's insertAfter and flags, with Windows' values.
inline constexpr std::int32_t HwndTopmost = -1;
inline constexpr std::int32_t HwndNoTopmost = -2;
inline constexpr std::uint32_t SwpNoActivate = 0x10;
inline constexpr std::uint32_t SwpShowWindow = 0x40;

// The window's events, delivered one at a time on the user-interface thread. A handler must not
// throw: the window logic turns every failure into its one report.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  virtual void Load() = 0;           // once, after creation and before the first show
  virtual void Resize() = 0;         // the size or state changed, and at the first show
  virtual CloseAnswer Unload() = 0;  // the user asked to close the window
  // Timer1's tick, every Interval ms while enabled. A desktop may leave ticks out while the
  // pointer rests away from the screen's top-left corner (the Qt desktop does, so that an idle
  // note stays idle): the poll finds nothing to do then. What a tick does is the note's rule.
  virtual void Timer() = 0;
  virtual void Settled() = 0;        // the user changed the note, then left it for a while
  virtual void EndSession() = 0;     // the desktop session ends, or the program must stop
  // Asked right after EndSession: true when the note's text could not be saved (it went to an
  // emergency copy), so that a desktop that can keeps the session from ending and says why,
  // letting the user cancel and save it elsewhere.
  virtual bool UnsavedAtEnd() const { return false; }
  // The desktop is gone (its connection broke) and the program ends right after this returns.
  // The handler may read the window's last known state but must not change the window.
  virtual void Abandoned() = 0;
  // The watched data file (or its folder) changed, and has then been quiet for a moment. The
  // note's own saves come here too.
  virtual void NoteFileChanged() = 0;
  // The moment asked for with SetRecheckDelay has come.
  virtual void Recheck() = 0;
  // The user picked one of the note's own entries in the text area's context menu.
  virtual void MenuChosen(NoteMenuEntry entry) = 0;
  // The user's own edit is about to take out the selection (typing or an input method's text
  // over it, a paste or a drop over it, Cut, Delete, Backspace), while the text area still holds
  // it: `selected` units of the `total` the text holds, CR LF counted as two. Comes before the
  // edit, on every such edit; the note decides what it means (a version of a text about to be
  // replaced as a whole) and must not change the text area's text or selection.
  virtual void SelectionAboutToBeReplaced(std::uint64_t selected, std::uint64_t total) {
    (void)selected;
    (void)total;
  }
};

class WindowServices {
 public:
  WindowServices() = default;
  WindowServices(const WindowServices&) = delete;
  WindowServices& operator=(const WindowServices&) = delete;
  virtual ~WindowServices() = default;

  // Sends Load, shows the window unless Quit was asked for meanwhile, and runs the event loop
  // until the window closes or Quit is called. Returns the program's exit status.
  virtual int Run(WindowEvents& events) = 0;
  // Ends the event loop (or the start, when called during Load) with `status`.
  virtual void Quit(int status) = 0;
  // Claims the data file at `path`, which is the file itself and not a link to it, for this
  // note for the rest of the run, whatever the environment. Where the claim is on the file's
  // folder, a folder held for another data file is refused too, and `holder` then says what
  // could be learned of the note that holds it. Never fails: unavailable where no claim can be
  // had.
  [[nodiscard]] virtual ClaimResult ClaimNoteFile(const std::filesystem::path& path,
                                                  ClaimHolder& holder) = 0;
  // From now on NoteFileChanged comes when the file at `path` or its folder changes. Returns
  // false when no watch could be had (the desktop cannot watch files, or the system refused
  // one): nothing then tells the note of another writer's edits.
  [[nodiscard]] virtual bool WatchNoteFile(const std::filesystem::path& path) = 0;
  // Recheck comes once, `milliseconds` from now; a later call replaces the one pending, and a
  // negative delay cancels it. For what the note must look at again by itself: a save that
  // failed, a file that someone is still writing, a file that no watch follows.
  virtual void SetRecheckDelay(int milliseconds) = 0;
  // Settled comes `quiet` ms after the user's last edit, move or resize, and at the latest
  // `longest` ms after the first change since the last Settled, however the user goes on. No
  // timer runs while nothing changes.
  virtual void SetSettleDelay(int quiet, int longest) = 0;

  // Form1's caption, which the dialogs carry too.
  virtual void SetCaption(const std::u16string& caption) = 0;
  // A short notice shown after the caption in the window's title only (empty: none), so that
  // the user sees it without a dialog taking the keyboard.
  virtual void SetCaptionNotice(const std::u16string& notice) = 0;
  // Places the client area, in twips and screen coordinates. For the design placement, before
  // the first show.
  virtual void SetClientGeometry(float left, float top, float width, float height) = 0;
  // Outer frame in twips, screen coordinates, as the desktop measures it: whole pixels turned
  // into twips, so a setter's twips may read back rounded (the window logic remembers what it
  // asked for). While minimized or maximized, the getters report the normal window's frame; the
  // setters move or size the normal window.
  virtual float Left() const = 0;
  virtual float Top() const = 0;
  virtual float Width() const = 0;
  virtual float Height() const = 0;
  virtual void SetLeft(float twips) = 0;
  virtual void SetTop(float twips) = 0;
  virtual void SetWidth(float twips) = 0;
  virtual void SetHeight(float twips) = 0;
  // Client area in pixels.
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  virtual WindowState State() const = 0;
  virtual void SetStateNormal() = 0;
  // 0 before the window has a native window.
  virtual HWND Handle() const = 0;
  // The screens' areas; the first is the primary screen. Empty when no screen is known.
  virtual std::vector<ScreenArea> Screens() const = 0;

  // Text1: size in client pixels, its top-left corner at the client origin.
  virtual void SetTextWidth(int pixels) = 0;
  virtual void SetTextHeight(int pixels) = 0;
  // Hands the whole text, line breaks CR LF, to `take` in pieces, in order, each valid during
  // its call only, so that a large note is read without a copy of it whole.
  virtual void ReadText(const std::function<void(std::u16string_view)>& take) const = 0;
  // Takes the text over, so that a large note is not held twice while the text area fills.
  // Text put in here is never cut by the typing limit. Returns false when the text area could
  // not take all of it (a character it cannot hold, such as NUL in a Windows edit control, ends
  // what it shows): the text it holds is then not the text given.
  [[nodiscard]] virtual bool SetText(std::u16string text) = 0;
  // Applies `edits` (positions in the text as ReadText hands it now, CR LF line breaks; see
  // TextEditsBetween) as one change, the program's own like SetText and never cut by the
  // typing limit: the user's undo takes all of it back in one step, and keeps the steps before
  // it where the text area keeps more than one; the caret and each end of the selection go
  // where PositionAfterEdits says. Returns false, changing nothing, when the edits do not fit
  // the text (EditsFit) or the text area cannot hold what they put in (a NUL in a Windows edit
  // control): the caller then puts the whole text in with SetText.
  [[nodiscard]] virtual bool ApplyTextEdits(const std::vector<TextEdit>& edits) = 0;
  // The font's family; the desktop falls back to an installed Japanese gothic font when this
  // one is missing.
  virtual void SetFontName(const std::u16string& family) = 0;
  // Points, rounded to four fraction digits.
  virtual double FontSize() const = 0;
  // Points. A size the text area cannot take leaves the font as it was.
  virtual void SetFontSize(float points) = 0;
  // Moves the keyboard focus into the text area and activates the window, also past a desktop's
  // rule that keeps a program in the background from taking the keyboard: only for the user's
  // own request.
  virtual void SetFocus() = 0;
  // True when the window is the active one, which takes the keyboard; false when it cannot tell.
  [[nodiscard]] virtual bool IsForeground() const = 0;

  // Timer1: ticks as the Timer event says.
  virtual void SetTimerInterval(int milliseconds) = 0;
  virtual void EnableTimer() = 0;
  virtual void DisableTimer() = 0;

  // Fills `point` with the pointer's position. Returns nonzero on success; on failure (a
  // locked screen, a secure desktop) `point` says nothing.
  [[nodiscard]] virtual std::int32_t GetCursorPos(POINT* point) = 0;
  // Moves `window` to the pixel rectangle, and with HwndTopmost keeps it above every window that
  // is not topmost, with HwndNoTopmost no longer. SwpShowWindow shows it; SwpNoActivate leaves
  // the active window as it is.
  // Returns nonzero on success; zero when the window could not be placed.
  [[nodiscard]] virtual std::int32_t SetWindowPos(HWND window, std::int32_t insertAfter,
                                                  std::int32_t x, std::int32_t y, std::int32_t cx,
                                                  std::int32_t cy, std::uint32_t flags) = 0;

  // Shows the report of an unhandled failure and waits until the user dismisses it.
  virtual void ShowFailure(const std::u16string& message) = 0;
  // Shows a failed save at close and asks what to do; KeepOpen is the default.
  virtual SaveFailureChoice AskAfterFailedSave(const std::u16string& message) = 0;
  // Shows that the data file could not be read at start and asks what to do; Quit is the
  // default, and what a dialog closed otherwise answers.
  virtual ReadFailureChoice AskAfterFailedRead(const std::u16string& message) = 0;
  // Shows a message and waits until the user dismisses it.
  virtual void ShowInformation(const std::u16string& message) = 0;
  // Shows the version box and waits until the user dismisses it: a dialog titled kAboutTitle
  // (note_menu.h) with the program's icon and `text` (AboutText) in the lines it has, which
  // the dialog never breaks again.
  virtual void ShowAbout(const std::u16string& text) = 0;
  // Tells the user something in passing, inside the note, without a dialog and without taking
  // the keyboard: what the note did by itself, such as a copy of the file it kept aside.
  virtual void ShowNotice(const std::u16string& message) = 0;
  // Shows the note's earlier versions (`rows`, newest first) in a dialog titled kVersionsTitle
  // (version_list.h) and waits until the user closes it: a list with kVersionColumns, and beside
  // it, read-only, the text of the selected row as `textOf` gives it (CR LF line breaks; asked
  // again whenever the selection moves), the first row selected at the start. Keyboard only works
  // throughout: the list takes the focus first, the arrow keys move in it, Tab reaches the text
  // and the buttons. kRestoreVersionLabel answers the selected row; kCloseVersionsLabel, Escape
  // and the frame's close answer nothing. With no rows, the list's place says kNoVersionsText and
  // only closing is offered.
  [[nodiscard]] virtual std::optional<std::size_t> ChooseVersion(
      const std::vector<VersionRow>& rows,
      const std::function<std::u16string(std::size_t row)>& textOf) = 0;
  // The note has just freed a large buffer of its own (a copy of a large text it needed for a
  // moment): a desktop whose memory allocator keeps freed pages in the process hands them back
  // to the system. Nothing on a desktop that has nothing to hand back.
  virtual void HandBackFreedMemory() {}
  // Opens `file` in the desktop's text editor for plain text, as its own program, without
  // waiting for it. Returns false when no editor could be started.
  [[nodiscard]] virtual bool OpenInTextEditor(const std::filesystem::path& file) = 0;
};

}  // namespace vokil
