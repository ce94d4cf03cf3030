#include "platform/qt/pointer_watch.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <utility>

namespace vokil {
namespace {

// How long a position is trusted without motion: a program that warps the pointer moves no
// device.
constexpr qint64 kWarpCheckMs = 1000;

// Raw motion reaches the root window whatever window the pointer is over and whoever grabbed
// it (XInput 2.1 and later).
bool WatchRawMotion(xcb_connection_t* connection, xcb_window_t root) {
  const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection, &xcb_input_id);
  if (!xinput || !xinput->present) return false;
  std::unique_ptr<xcb_input_xi_query_version_reply_t, decltype(&std::free)> version(
      xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2),
                                       nullptr),
      &std::free);
  if (!version ||
      (version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1))) {
    return false;
  }
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t mask;
  } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
  const xcb_void_cookie_t cookie =
      xcb_input_xi_select_events_checked(connection, root, 1, &selection.head);
  xcb_generic_error_t* error = xcb_request_check(connection, cookie);
  std::free(error);
  return error == nullptr;
}

}  // namespace

PointerWatch::PointerWatch(std::function<void()> moved) : movedCallback_(std::move(moved)) {
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection_)) return;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return;
  root_ = screens.data->root;
  watching_ = WatchRawMotion(connection_, root_);
  if (!watching_) return;
  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { TakeEvents(); });
}

PointerWatch::~PointerWatch() {
  notifier_.reset();
  if (connection_) xcb_disconnect(connection_);
}

void PointerWatch::TakeEvents() {
  // The only events selected are motion; which device moved, and how far, does not matter.
  bool moved = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    std::free(event);
    moved = true;
  }
  // A broken connection stays readable for good: stop listening rather than spin on it.
  if (xcb_connection_has_error(connection_)) notifier_->setEnabled(false);
  if (!moved) return;
  moved_ = true;
  if (movedCallback_) movedCallback_();
}

std::optional<QPoint> PointerWatch::Position(bool fresh) {
  if (!root_ || xcb_connection_has_error(connection_)) return std::nullopt;
  if (!fresh && watching_ && !moved_ && sinceAsked_.isValid() &&
      sinceAsked_.elapsed() < kWarpCheckMs) {
    return last_;
  }
  std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr),
      &std::free);
  if (!reply) return std::nullopt;
  last_ = QPoint(reply->root_x, reply->root_y);
  moved_ = false;
  sinceAsked_.start();
  return last_;
}

CornerTicker::CornerTicker(std::function<void()> tick, std::function<QPoint()> corner)
    : tick_(std::move(tick)), corner_(std::move(corner)) {
  QObject::connect(&ticks_, &QTimer::timeout, [this] { Tick(); });
  warpLook_.setInterval(kWarpCheckMs);
  QObject::connect(&warpLook_, &QTimer::timeout, [this] { LookForWarp(); });
}

void CornerTicker::Start() {
  resting_ = false;
  warpLook_.stop();
  movedSinceTick_ = false;
  ticks_.start();
}

void CornerTicker::Stop() {
  resting_ = false;
  warpLook_.stop();
  ticks_.stop();
}

std::optional<QPoint> CornerTicker::Position() {
  if (!pointer_) pointer_ = std::make_unique<PointerWatch>([this] { Moved(); });
  lastSeen_ = pointer_->Position();
  return lastSeen_;
}

void CornerTicker::Tick() {
  const bool moved = movedSinceTick_;
  movedSinceTick_ = false;
  if (tick_) tick_();
  if (!ticks_.isActive()) return;  // the tick itself stopped the timer
  // The window logic has just seen where the pointer rests; until it moves, or a program warps
  // it, the next ticks would see the same. On the corner they go on, so that the note comes
  // forward again whenever it loses the keyboard there.
  if (!moved && pointer_ && pointer_->SeesMotion() && lastSeen_ && *lastSeen_ != corner_()) {
    Rest();
  }
}

void CornerTicker::Rest() {
  ticks_.stop();
  resting_ = true;
  warpLook_.start();
}

void CornerTicker::Wake() {
  resting_ = false;
  warpLook_.stop();
  ticks_.start();
}

void CornerTicker::Moved() {
  movedSinceTick_ = true;
  if (resting_) Wake();
}

void CornerTicker::LookForWarp() {
  const std::optional<QPoint> now = pointer_ ? pointer_->Position(true) : std::nullopt;
  if (!now || now == lastSeen_) return;
  // A program put the pointer somewhere else: the window logic sees it at once.
  Wake();
  Tick();
}

}  // namespace vokil
