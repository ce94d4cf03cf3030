#include "platform/pointer_watch.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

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

PointerWatch::PointerWatch() {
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
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    std::free(event);
    moved_ = true;
  }
  // A broken connection stays readable for good: stop listening rather than spin on it.
  if (xcb_connection_has_error(connection_)) notifier_->setEnabled(false);
}

std::optional<QPoint> PointerWatch::Position() {
  if (!root_ || xcb_connection_has_error(connection_)) return std::nullopt;
  if (watching_ && !moved_ && sinceAsked_.isValid() && sinceAsked_.elapsed() < kWarpCheckMs) {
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

}  // namespace vokil
