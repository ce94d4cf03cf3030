// The pointer's position on the X display, asked of the server only when the pointer may have
// moved: a poll of a pointer at rest then costs no round trip, so an idle note stays idle.
#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QSocketNotifier>
#include <cstdint>
#include <memory>
#include <optional>

struct xcb_connection_t;

namespace vokil {

class PointerWatch final {
 public:
  // Opens a connection of its own to the display the program runs on.
  PointerWatch();
  PointerWatch(const PointerWatch&) = delete;
  PointerWatch& operator=(const PointerWatch&) = delete;
  ~PointerWatch();

  // The pointer's position on the root window, or nothing when the display cannot be reached.
  std::optional<QPoint> Position();

 private:
  void TakeEvents();

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  // Without raw motion events every call asks the server.
  bool watching_ = false;
  bool moved_ = true;
  QPoint last_;
  QElapsedTimer sinceAsked_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vokil
