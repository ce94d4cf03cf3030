// What stands between the window logic and a desktop that may go away under it: once the
// desktop reports itself gone (the Abandoned event), every change and question goes to an inert
// stand-in that touches nothing, while the window's last known state still reads from the
// desktop's services, which answer it from what they hold. So no backend has to check, call by
// call, whether its desktop is still there.
#pragma once

#include <memory>

#include "core/window/window_services.h"

namespace vokil {

// Window services that do nothing and answer as a desktop that can do nothing would: nothing
// shown, nothing watched, no pointer, no window. Its questions answer what is safe when nobody
// is left to ask: quit without a window to keep open, and leave a file that did not read as it
// is.
class InertWindowServices final : public WindowServices {
 public:
  int Run(WindowEvents&) override { return 1; }
  void Quit(int) override {}
  ClaimResult ClaimNoteFile(const std::filesystem::path&, ClaimHolder&) override {
    return ClaimResult::Unavailable;
  }
  bool WatchNoteFile(const std::filesystem::path&) override { return false; }
  void SetRecheckDelay(int) override {}
  void SetSettleDelay(int, int) override {}
  void SetCaption(const std::u16string&) override {}
  void SetCaptionNotice(const std::u16string&) override {}
  void SetClientGeometry(float, float, float, float) override {}
  float Left() const override { return 0; }
  float Top() const override { return 0; }
  float Width() const override { return 0; }
  float Height() const override { return 0; }
  void SetLeft(float) override {}
  void SetTop(float) override {}
  void SetWidth(float) override {}
  void SetHeight(float) override {}
  int ClientWidth() const override { return 0; }
  int ClientHeight() const override { return 0; }
  WindowState State() const override { return WindowState::Normal; }
  void SetStateNormal() override {}
  HWND Handle() const override { return 0; }
  std::vector<ScreenArea> Screens() const override { return {}; }
  void SetTextWidth(int) override {}
  void SetTextHeight(int) override {}
  void ReadText(const std::function<void(std::u16string_view)>&) const override {}
  bool SetText(std::u16string) override { return false; }
  bool ApplyTextEdits(const std::vector<TextEdit>&) override { return false; }
  void SetFontName(const std::u16string&) override {}
  double FontSize() const override { return 0; }
  void SetFontSize(float) override {}
  void SetFocus() override {}
  bool IsForeground() const override { return false; }
  void SetTimerInterval(int) override {}
  void EnableTimer() override {}
  void DisableTimer() override {}
  std::int32_t GetCursorPos(POINT*) override { return 0; }
  std::int32_t SetWindowPos(HWND, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                            std::int32_t, std::uint32_t) override {
    return 0;
  }
  void ShowFailure(const std::u16string&) override {}
  // No window is left to keep open, and nobody to answer.
  SaveFailureChoice AskAfterFailedSave(const std::u16string&) override {
    return SaveFailureChoice::QuitWithoutSaving;
  }
  ReadFailureChoice AskAfterFailedRead(const std::u16string&) override {
    return ReadFailureChoice::Quit;
  }
  void ShowInformation(const std::u16string&) override {}
  void ShowAbout(const std::u16string&) override {}
  void ShowNotice(const std::u16string&) override {}
  std::optional<std::size_t> ChooseVersion(
      const std::vector<VersionRow>&,
      const std::function<std::u16string(std::size_t)>&) override {
    return std::nullopt;
  }
  bool OpenInTextEditor(const std::filesystem::path&) override { return false; }
};

// The desktop's services until the desktop is gone; from the Abandoned event on, the inert
// stand-in for everything but the reads of the window's state and text, and no more events
// after Abandoned.
class DesktopGuard final : public WindowServices, private WindowEvents {
 public:
  explicit DesktopGuard(std::unique_ptr<WindowServices> desktop);

  // Whether the desktop has gone away.
  [[nodiscard]] bool DesktopGone() const { return changes_ == &inert_; }

  int Run(WindowEvents& events) override;
  void Quit(int status) override { changes_->Quit(status); }
  ClaimResult ClaimNoteFile(const std::filesystem::path& path, ClaimHolder& holder) override {
    return changes_->ClaimNoteFile(path, holder);
  }
  bool WatchNoteFile(const std::filesystem::path& path) override {
    return changes_->WatchNoteFile(path);
  }
  void SetRecheckDelay(int milliseconds) override { changes_->SetRecheckDelay(milliseconds); }
  void SetSettleDelay(int quiet, int longest) override { changes_->SetSettleDelay(quiet, longest); }
  void SetCaption(const std::u16string& caption) override { changes_->SetCaption(caption); }
  void SetCaptionNotice(const std::u16string& notice) override {
    changes_->SetCaptionNotice(notice);
  }
  void SetClientGeometry(float left, float top, float width, float height) override {
    changes_->SetClientGeometry(left, top, width, height);
  }
  float Left() const override { return desktop_->Left(); }
  float Top() const override { return desktop_->Top(); }
  float Width() const override { return desktop_->Width(); }
  float Height() const override { return desktop_->Height(); }
  void SetLeft(float twips) override { changes_->SetLeft(twips); }
  void SetTop(float twips) override { changes_->SetTop(twips); }
  void SetWidth(float twips) override { changes_->SetWidth(twips); }
  void SetHeight(float twips) override { changes_->SetHeight(twips); }
  int ClientWidth() const override { return desktop_->ClientWidth(); }
  int ClientHeight() const override { return desktop_->ClientHeight(); }
  WindowState State() const override { return desktop_->State(); }
  void SetStateNormal() override { changes_->SetStateNormal(); }
  HWND Handle() const override { return desktop_->Handle(); }
  std::vector<ScreenArea> Screens() const override { return desktop_->Screens(); }
  void SetTextWidth(int pixels) override { changes_->SetTextWidth(pixels); }
  void SetTextHeight(int pixels) override { changes_->SetTextHeight(pixels); }
  void ReadText(const std::function<void(std::u16string_view)>& take) const override {
    desktop_->ReadText(take);
  }
  bool SetText(std::u16string text) override { return changes_->SetText(std::move(text)); }
  bool ApplyTextEdits(const std::vector<TextEdit>& edits) override {
    return changes_->ApplyTextEdits(edits);
  }
  void SetFontName(const std::u16string& family) override { changes_->SetFontName(family); }
  double FontSize() const override { return desktop_->FontSize(); }
  void SetFontSize(float points) override { changes_->SetFontSize(points); }
  void SetFocus() override { changes_->SetFocus(); }
  // Asks the desktop: gone, it cannot tell.
  bool IsForeground() const override { return changes_->IsForeground(); }
  void SetTimerInterval(int milliseconds) override { changes_->SetTimerInterval(milliseconds); }
  void EnableTimer() override { changes_->EnableTimer(); }
  void DisableTimer() override { changes_->DisableTimer(); }
  std::int32_t GetCursorPos(POINT* point) override { return changes_->GetCursorPos(point); }
  std::int32_t SetWindowPos(HWND window, std::int32_t insertAfter, std::int32_t x, std::int32_t y,
                            std::int32_t cx, std::int32_t cy, std::uint32_t flags) override {
    return changes_->SetWindowPos(window, insertAfter, x, y, cx, cy, flags);
  }
  void ShowFailure(const std::u16string& message) override { changes_->ShowFailure(message); }
  SaveFailureChoice AskAfterFailedSave(const std::u16string& message) override {
    return changes_->AskAfterFailedSave(message);
  }
  ReadFailureChoice AskAfterFailedRead(const std::u16string& message) override {
    return changes_->AskAfterFailedRead(message);
  }
  void ShowInformation(const std::u16string& message) override {
    changes_->ShowInformation(message);
  }
  void ShowAbout(const std::u16string& text) override { changes_->ShowAbout(text); }
  void ShowNotice(const std::u16string& message) override { changes_->ShowNotice(message); }
  std::optional<std::size_t> ChooseVersion(
      const std::vector<VersionRow>& rows,
      const std::function<std::u16string(std::size_t)>& textOf) override {
    return changes_->ChooseVersion(rows, textOf);
  }
  void HandBackFreedMemory() override { changes_->HandBackFreedMemory(); }
  bool OpenInTextEditor(const std::filesystem::path& file) override {
    return changes_->OpenInTextEditor(file);
  }

 private:
  // The desktop's events, handed on to the window logic's until the desktop is gone.
  void Load() override;
  void Resize() override;
  CloseAnswer Unload() override;
  void Timer() override;
  void Settled() override;
  void EndSession() override;
  bool UnsavedAtEnd() const override { return events_ && events_->UnsavedAtEnd(); }
  void Abandoned() override;
  void NoteFileChanged() override;
  void Recheck() override;
  void MenuChosen(NoteMenuEntry entry) override;
  void SelectionAboutToBeReplaced(std::uint64_t selected, std::uint64_t total) override;

  std::unique_ptr<WindowServices> desktop_;
  InertWindowServices inert_;
  WindowServices* changes_;         // the desktop's services, or the inert ones once it is gone
  WindowEvents* events_ = nullptr;  // the window logic's, while Run runs, until Abandoned
};

}  // namespace vokil
