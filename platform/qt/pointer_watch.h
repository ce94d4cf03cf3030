// The pointer's position on the X display, asked of the server only when the pointer may have
// moved: a poll of a pointer at rest then costs no round trip, so an idle note stays idle.
#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct xcb_connection_t;

namespace vokil {

class PointerWatch final {
 public:
  // Opens a connection of its own to the display the program runs on. `moved` runs on this
  // thread whenever a pointing device moves (raw motion), not for a warp.
  explicit PointerWatch(std::function<void()> moved = {});
  PointerWatch(const PointerWatch&) = delete;
  PointerWatch& operator=(const PointerWatch&) = delete;
  ~PointerWatch();

  // The pointer's position on the root window, or nothing when the display cannot be reached.
  // Asks the server when the pointer moved since the last answer, when the last answer is a
  // second old, or when `fresh` says so; else answers from the last one.
  std::optional<QPoint> Position(bool fresh = false);

  // True when raw motion is reported, so that a pointer without motion can be trusted to rest
  // (apart from a warp).
  bool SeesMotion() const { return watching_; }

 private:
  void TakeEvents();

  std::function<void()> movedCallback_;
  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  // Without raw motion events every call asks the server.
  bool watching_ = false;
  bool moved_ = true;
  QPoint last_;
  QElapsedTimer sinceAsked_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

// Timer1 of the corner poll. It ticks every interval while the pointer moves or rests on the
// corner; once a tick finds the pointer resting anywhere else, the ticks stop until a device
// moves it again, and in between one look a second catches a pointer warped by a program (which
// moves no device). An idle note then wakes once a second instead of ten times.
class CornerTicker final {
 public:
  // `tick` is the window logic's Timer event; `corner` the corner's point on the root window.
  CornerTicker(std::function<void()> tick, std::function<QPoint()> corner);
  CornerTicker(const CornerTicker&) = delete;
  CornerTicker& operator=(const CornerTicker&) = delete;

  // The interval of the ticks in ms; applies from the next start.
  void SetInterval(int milliseconds) { ticks_.setInterval(milliseconds); }
  // Starts ticking (the first tick one interval from now); Stop ends all ticks and looks.
  void Start();
  void Stop();
  bool Active() const { return ticks_.isActive() || resting_; }

  // The pointer's position on the root window, or nothing when the display cannot be reached.
  // The connection to the display opens at the first call.
  std::optional<QPoint> Position();

 private:
  void Tick();
  void Moved();
  void LookForWarp();
  void Rest();
  void Wake();

  std::function<void()> tick_;
  std::function<QPoint()> corner_;
  std::unique_ptr<PointerWatch> pointer_;
  QTimer ticks_;
  QTimer warpLook_;
  std::optional<QPoint> lastSeen_;  // the last position handed to the window logic
  bool movedSinceTick_ = false;
  bool resting_ = false;  // the ticks stopped on a pointer at rest; the warp look runs
};

}  // namespace vokil
