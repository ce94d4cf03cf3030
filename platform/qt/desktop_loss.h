// Notices that the program is ending because the desktop went away: Qt's X11 plugin ends the
// process with exit(1) from inside the event loop when its connection to the X server breaks
// (the server died, or the note's client was killed as xkill does), and so does the ICE handler
// of the session manager's connection. The note then gets one last chance to write itself.
#pragma once

#include <functional>

namespace vokil {

class DesktopLossWatch final {
 public:
  // Arms the watch on the calling thread, which must run the event loop: from now until this
  // object is destroyed, `onLoss` runs once, on that thread, when Qt reports its X11
  // connection broken or when exit() is called on that thread. It never runs after the
  // destructor, so an event loop that returns normally does not trigger it. At most one watch is
  // armed at a time; a second one stays inert.
  explicit DesktopLossWatch(std::function<void()> onLoss);
  DesktopLossWatch(const DesktopLossWatch&) = delete;
  DesktopLossWatch& operator=(const DesktopLossWatch&) = delete;
  ~DesktopLossWatch();

  // Runs `onLoss` unless it ran already or the watch is not armed; later calls do nothing.
  void Lost();

 private:
  std::function<void()> onLoss_;
  bool armed_ = false;
};

}  // namespace vokil
