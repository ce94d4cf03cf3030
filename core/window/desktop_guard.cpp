/*
 * Receives the desktop's events in place of the window logic: Run gives the desktop this object
 * and keeps the caller's in events_, and each handler passes its event on while that pointer is
 * set. Outside Run and after Abandoned it is null, and events are dropped.
 */
#include "core/window/desktop_guard.h"

#include <utility>

namespace vokil {

// desktop_ is declared before changes_, so it already owns the services when get() is called.
DesktopGuard::DesktopGuard(std::unique_ptr<WindowServices> desktop)
    : desktop_(std::move(desktop)), changes_(desktop_.get()) {}

int DesktopGuard::Run(WindowEvents& events) {
  events_ = &events;
  const int status = desktop_->Run(*this);
  // Keeps later events from a caller's object that may no longer exist.
  events_ = nullptr;
  return status;
}

void DesktopGuard::Load() {
  if (events_) events_->Load();
}
void DesktopGuard::Resize() {
  if (events_) events_->Resize();
}
CloseAnswer DesktopGuard::Unload() {
  if (!events_) return CloseAnswer::Close;
  return events_->Unload();
}
void DesktopGuard::Timer() {
  if (events_) events_->Timer();
}
void DesktopGuard::Settled() {
  if (events_) events_->Settled();
}
void DesktopGuard::EndSession() {
  if (events_) events_->EndSession();
}
void DesktopGuard::NoteFileChanged() {
  if (events_) events_->NoteFileChanged();
}
void DesktopGuard::Recheck() {
  if (events_) events_->Recheck();
}

void DesktopGuard::MenuChosen(NoteMenuEntry entry) {
  if (events_) events_->MenuChosen(entry);
}

void DesktopGuard::SelectionAboutToBeReplaced(std::uint64_t selected, std::uint64_t total) {
  if (events_) events_->SelectionAboutToBeReplaced(selected, total);
}

void DesktopGuard::Abandoned() {
  // Swapped before the window logic hears of it, so that nothing it does reaches the desktop,
  // and told once: no event comes after it.
  WindowEvents* const events = std::exchange(events_, nullptr);
  // DesktopGone() compares these two pointers, so it is true from here on.
  changes_ = &inert_;
  if (events) events->Abandoned();
}

}  // namespace vokil
