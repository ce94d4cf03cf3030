// A desktop that exists only in memory, for the window logic's tests: it keeps what the logic
// sets, reports it back as a desktop would (the frame in whole pixels), and records the calls
// that reach the desktop.
#pragma once

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/window/font_size.h"
#include "core/window/line_ends.h"
#include "core/window/window_services.h"

namespace vokil {

struct WindowPosCall {
  HWND window;
  std::int32_t insertAfter, x, y, cx, cy;
  std::uint32_t flags;
  bool operator==(const WindowPosCall&) const = default;
};

class FakeWindowServices final : public WindowServices {
 public:
  static constexpr HWND kHandle = 0x2a00007;

  // The normal window's frame, in twips as last set; the getters report the whole pixels they
  // round to. The frame adds 1 pixel left and right, 20 on top and 5 at the bottom, as a window
  // manager's decorations do.
  float left = 0, top = 0, width = 0, height = 0;
  static constexpr int marginX = 2, marginTop = 20, marginY = 25;
  WindowState state = WindowState::Normal;
  std::u16string caption;
  std::u16string notice;  // shown after the caption
  std::u16string text;
  // The selection in units of `text`, from `anchor` to `caret`; empty where the two meet.
  std::size_t anchor = 0, caret = 0;
  // What the user's undo puts back, the last step last: a text and its selection.
  struct UndoStep {
    std::u16string text;
    std::size_t anchor = 0, caret = 0;
  };
  std::vector<UndoStep> undoSteps;
  std::vector<std::vector<TextEdit>> appliedEdits;  // each ApplyTextEdits that changed the text
  std::u16string fontName;
  double fontSize = 0;
  int textWidth = 0, textHeight = 0;
  std::vector<std::pair<int, int>> textSizeAtSetText;  // the text area's size at each SetText
  int timerInterval = 0;
  bool timerEnabled = false;
  bool shown = false;
  POINT cursor;
  int focusRequests = 0;
  bool foreground = false;  // whether the note is the window that has the keyboard
  std::vector<WindowPosCall> windowPosCalls;
  std::vector<std::u16string> failures;  // messages of the report
  std::vector<std::u16string> saveFailures;
  std::vector<std::u16string> readFailures;
  ReadFailureChoice answerAfterFailedRead = ReadFailureChoice::Quit;
  std::deque<ReadFailureChoice> nextAnswersAfterFailedRead;  // answered first, in order
  std::vector<std::u16string> information;
  std::vector<std::u16string> about;  // the version boxes shown
  SaveFailureChoice answerAfterFailedSave = SaveFailureChoice::KeepOpen;
  std::optional<int> quitStatus;
  bool anotherNoteOpen = false;  // ClaimNoteFile fails, as when a note already holds the file
  // What ClaimNoteFile answers when no note holds the file, and what it says of the holder.
  ClaimResult claimResult = ClaimResult::Claimed;
  ClaimHolder claimHolder;
  std::vector<std::filesystem::path> claims;
  int settleDelay = 0, longestSettleDelay = 0;
  std::vector<std::filesystem::path> watched;
  bool watchWorks = true;      // WatchNoteFile answers that a watch was had
  bool holdsNul = true;        // false: SetText ends at a NUL, as a Windows edit control does
  // true: every line end is held as CR LF, as Qt's document holds one break between lines.
  bool breaksAsCrLf = false;
  bool takesEdits = true;      // false: ApplyTextEdits refuses every edit, changing nothing
  bool cursorReadWorks = true; // false: GetCursorPos fails, as on a locked screen
  bool cursorReadThrows = false;  // GetCursorPos throws: a failure no handler expects
  int recheckDelay = -1;       // as last asked, -1 when none is pending
  std::vector<std::u16string> notices;  // shown in the note
  std::vector<ScreenArea> screens{{0, 0, 1280, 1024}};
  std::vector<std::u16string> log;  // geometry setters, in the order they were called
  std::vector<std::filesystem::path> openedInEditor;  // files the text editor was started on
  std::vector<std::vector<VersionRow>> versionLists;  // each ChooseVersion's rows
  std::deque<std::optional<std::size_t>> versionAnswers;
  std::vector<std::u16string> versionTexts;  // the texts of the rows answered
  int handBacks = 0;  // HandBackFreedMemory calls
  bool editorStarts = true;  // false: OpenInTextEditor fails, as without any text editor
  WindowEvents* running = nullptr;  // the window logic's events while Run runs

  // What the desktop does while its loop runs, after the first show: the events a test sends.
  std::function<void(WindowEvents&)> whileRunning;

  int Run(WindowEvents& events) override {
    running = &events;
    events.Load();
    if (!quitStatus) {
      shown = true;
      events.Resize();
      if (whileRunning) whileRunning(events);
    }
    running = nullptr;
    return quitStatus.value_or(0);
  }
  void Quit(int status) override { quitStatus = status; }
  ClaimResult ClaimNoteFile(const std::filesystem::path& path, ClaimHolder& holder) override {
    claims.push_back(path);
    if (anotherNoteOpen) return ClaimResult::HeldForThisFile;
    if (claimResult == ClaimResult::FolderHeldForAnotherFile) holder = claimHolder;
    return claimResult;
  }
  bool WatchNoteFile(const std::filesystem::path& path) override {
    watched.push_back(path);
    return watchWorks;
  }
  void SetRecheckDelay(int milliseconds) override { recheckDelay = milliseconds; }
  void SetSettleDelay(int quiet, int longest) override {
    settleDelay = quiet;
    longestSettleDelay = longest;
  }
  std::vector<ScreenArea> Screens() const override { return screens; }

  void SetCaption(const std::u16string& value) override { caption = value; }
  void SetCaptionNotice(const std::u16string& value) override { notice = value; }
  void SetClientGeometry(float l, float t, float w, float h) override {
    left = l - 15.0f;
    top = t - marginTop * 15.0f;
    width = w + marginX * 15.0f;
    height = h + marginY * 15.0f;
    log.push_back(u"SetClientGeometry");
  }
  // A minimized window reports where its icon is, which is never what the note should save.
  float Left() const override { return state == WindowState::Minimized ? -48000 : Whole(left); }
  float Top() const override { return state == WindowState::Minimized ? -48000 : Whole(top); }
  float Width() const override { return state == WindowState::Minimized ? 2400 : Whole(width); }
  float Height() const override {
    return state == WindowState::Minimized ? 450 : Whole(height);
  }
  static float Whole(float twips) { return PixelsToTwips(TwipsToPixels(twips)); }
  void SetLeft(float v) override {
    left = v;
    log.push_back(u"Left");
  }
  void SetTop(float v) override {
    top = v;
    log.push_back(u"Top");
  }
  void SetWidth(float v) override {
    width = v;
    log.push_back(u"Width");
  }
  void SetHeight(float v) override {
    height = v;
    log.push_back(u"Height");
  }
  int ClientWidth() const override { return static_cast<int>(width / 15) - marginX; }
  int ClientHeight() const override { return static_cast<int>(height / 15) - marginY; }
  WindowState State() const override { return state; }
  void SetStateNormal() override { state = WindowState::Normal; }
  HWND Handle() const override { return kHandle; }

  void SetTextWidth(int pixels) override { textWidth = pixels; }
  void SetTextHeight(int pixels) override { textHeight = pixels; }
  // In pieces of a few units, cut anywhere, as no text area cuts them: what reads the text must
  // not depend on where the pieces break.
  // Runs at the start of every ReadText: what another program does while the note reads its
  // text, as during a save.
  std::function<void()> whileReading;
  void ReadText(const std::function<void(std::u16string_view)>& take) const override {
    if (whileReading) whileReading();
    const std::u16string_view all = text;
    for (std::size_t at = 0; at < all.size(); at += 5) take(all.substr(at, 5));
  }
  // A new text empties the undo history, and the caret stays at its count of units, as both
  // desktops' text areas do.
  bool SetText(std::u16string value) override {
    textSizeAtSetText.emplace_back(textWidth, textHeight);
    if (breaksAsCrLf && HasLoneLineEnds(value)) {
      text = WithCrLf(std::move(value));
      undoSteps.clear();
      anchor = caret = std::min(caret, text.size());
      return false;
    }
    const std::size_t nul = value.find(u'\0');
    const bool whole = holdsNul || nul == std::u16string::npos;
    text = whole ? std::move(value) : value.substr(0, nul);
    undoSteps.clear();
    anchor = caret = std::min(caret, text.size());
    return whole;
  }
  bool ApplyTextEdits(const std::vector<TextEdit>& edits) override {
    if (!takesEdits || !EditsFit(edits, text)) return false;
    for (const TextEdit& edit : edits) {
      if (!holdsNul && edit.text.find(u'\0') != std::u16string::npos) return false;
    }
    appliedEdits.push_back(edits);
    undoSteps.push_back({text, anchor, caret});
    anchor = PositionAfterEdits(std::min(anchor, text.size()), edits);
    caret = PositionAfterEdits(std::min(caret, text.size()), edits);
    text = TextAfterEdits(text, edits);
    return true;
  }
  // The user's undo: the last step goes back, its selection with it.
  void Undo() {
    if (undoSteps.empty()) return;
    text = std::move(undoSteps.back().text);
    anchor = undoSteps.back().anchor;
    caret = undoSteps.back().caret;
    undoSteps.pop_back();
  }
  void SetFontName(const std::u16string& family) override { fontName = family; }
  double FontSize() const override { return fontSize; }
  void SetFontSize(float points) override {
    if (TakesFontSize(points)) fontSize = RoundedFontSize(points);
  }
  // A request that the desktop may refuse: the note stays in the background until a test says.
  void SetFocus() override { ++focusRequests; }
  bool IsForeground() const override { return foreground; }

  void SetTimerInterval(int milliseconds) override { timerInterval = milliseconds; }
  void EnableTimer() override { timerEnabled = true; }
  void DisableTimer() override { timerEnabled = false; }

  std::int32_t GetCursorPos(POINT* point) override {
    if (cursorReadThrows) throw std::runtime_error("the pointer could not be read");
    if (!cursorReadWorks) return 0;
    *point = cursor;
    return 1;
  }
  std::int32_t SetWindowPos(HWND window, std::int32_t insertAfter, std::int32_t x, std::int32_t y,
                            std::int32_t cx, std::int32_t cy, std::uint32_t flags) override {
    windowPosCalls.push_back({window, insertAfter, x, y, cx, cy, flags});
    if (flags & SwpShowWindow) shown = true;
    return 1;
  }

  void ShowFailure(const std::u16string& message) override { failures.push_back(message); }
  ReadFailureChoice AskAfterFailedRead(const std::u16string& message) override {
    readFailures.push_back(message);
    if (nextAnswersAfterFailedRead.empty()) return answerAfterFailedRead;
    const ReadFailureChoice answer = nextAnswersAfterFailedRead.front();
    nextAnswersAfterFailedRead.pop_front();
    return answer;
  }
  void ShowInformation(const std::u16string& message) override { information.push_back(message); }
  void ShowAbout(const std::u16string& text) override { about.push_back(text); }
  void ShowNotice(const std::u16string& message) override { notices.push_back(message); }
  // The versions list: what each showing held, and what the user answers, row by row of
  // `versionAnswers` (nothing: closed), the texts it asked for read into `versionTexts`.
  std::optional<std::size_t> ChooseVersion(
      const std::vector<VersionRow>& rows,
      const std::function<std::u16string(std::size_t)>& textOf) override {
    versionLists.push_back(rows);
    std::optional<std::size_t> answer;
    if (!versionAnswers.empty()) {
      answer = versionAnswers.front();
      versionAnswers.pop_front();
    }
    if (answer && *answer < rows.size()) versionTexts.push_back(textOf(*answer));
    return answer;
  }
  void HandBackFreedMemory() override { ++handBacks; }
  bool OpenInTextEditor(const std::filesystem::path& file) override {
    if (editorStarts) openedInEditor.push_back(file);
    return editorStarts;
  }
  SaveFailureChoice AskAfterFailedSave(const std::u16string& message) override {
    saveFailures.push_back(message);
    return answerAfterFailedSave;
  }
};

}  // namespace vokil
