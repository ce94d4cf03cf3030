/*
 * Talks to an X11 window manager over xcb to learn the margins of the frame it puts around a
 * window, to keep a window above others and to tell whether a window shows in its normal state.
 * The margins are asked for on a private connection: the request goes to the root window, and the
 * answer arrives as a property change awaited up to a deadline. The state calls use Qt's own
 * connection and take only replies from it, so Qt's event queue stays untouched. Both look up
 * atoms in one batch and rely on the order of the name tables. Where X11 or a hint is missing, the
 * margins come back empty, a change reports false and a window counts as normal.
 */
#include "platform/qt/window_manager_state.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace vokil {
namespace {

// xcb hands out replies allocated with malloc, which the caller must release with free; a null
// reply is fine, as unique_ptr then calls no deleter.
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// The atoms of `names`, asked for together so that they cost one round trip.
template <std::size_t N>
std::array<xcb_atom_t, N> Atoms(xcb_connection_t* connection, const char* const (&names)[N]) {
  std::array<xcb_intern_atom_cookie_t, N> cookies;
  // All requests go out before the first reply is read; asking and reading in one loop would cost
  // a round trip per name.
  for (std::size_t i = 0; i < N; ++i) {
    // The 1 asks only for atoms that already exist, so a name no client has used yet gives
    // XCB_ATOM_NONE rather than a new atom.
    cookies[i] = xcb_intern_atom(connection, 1, std::strlen(names[i]), names[i]);
  }
  std::array<xcb_atom_t, N> atoms;
  for (std::size_t i = 0; i < N; ++i) {
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr),
                                            &std::free);
    atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  return atoms;
}

// The order matters: ShownAsNormal reads the first name as the property and the rest as the states
// that make a window not normal.
constexpr const char* kStateNames[] = {"_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT",
                                       "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_HIDDEN",
                                       "_NET_WM_STATE_FULLSCREEN"};

// AskExtents picks these by index: 0 the list of supported hints, 1 the request, 2 the property
// that carries the answer.
constexpr const char* kExtentsNames[] = {"_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS",
                                         "_NET_FRAME_EXTENTS"};

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

xcb_window_t RootOf(xcb_connection_t* connection, int screenNumber) {
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // rem counts the screens left, this one included. With two screens and screenNumber 1, one step
  // leaves rem at 1 and the second screen's root is returned; a number past the end brings rem to
  // 0 and gives XCB_WINDOW_NONE.
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  return screens.rem ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

// True when the window manager lists `wanted` among the hints it supports.
bool Supports(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t supported,
              xcb_atom_t wanted) {
  XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096),
          nullptr),
      &std::free);
  // A property that is not set comes back with format 0, so this also covers a root window without
  // the list.
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes and an atom takes four: 40 bytes are 10 atoms.
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::find(atoms, atoms + count, wanted) != atoms + count;
}

// Waits until the property `atom` of `window` changes, or the deadline passes.
bool AwaitPropertyChange(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom,
                         const QDeadlineTimer& deadline) {
  for (;;) {
    // Events are drained before polling, since xcb may already have read them into its own queue
    // while it waited for a reply; the socket would then show nothing to read.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      // The top bit of response_type marks an event sent by another client, so it is masked off
      // before comparing. The type is tested first, as the other fields mean something only in a
      // property event.
      const bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                         change->window == window && change->atom == atom;
      std::free(event);
      if (found) return true;
    }
    if (xcb_connection_has_error(connection)) return false;
    const qint64 left = deadline.remainingTime();
    if (left == 0) return false;
    pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
    // Zero means the time ran out. An interrupted poll returns -1 and goes round again with only
    // the time still left.
    if (::poll(&readable, 1, static_cast<int>(left)) == 0) return false;
  }
}

}  // namespace

namespace {

// Asks the window manager on `connection` for the margins it would put around the unmapped
// `window`, and waits for the answer until `deadline`.
std::optional<QMargins> AskExtents(xcb_connection_t* connection, int screenNumber,
                                   xcb_window_t window, const QDeadlineTimer& deadline) {
  const xcb_window_t root = RootOf(connection, screenNumber);
  const auto atoms = Atoms(connection, kExtentsNames);
  if (root == XCB_WINDOW_NONE ||
      std::find(atoms.begin(), atoms.end(), xcb_atom_t{XCB_ATOM_NONE}) != atoms.end() ||
      !Supports(connection, root, atoms[0], atoms[1])) {
    // A window manager that does not list the request would not answer it, and the caller would
    // wait out the whole deadline for nothing.
    return std::nullopt;
  }
  // The answer is a change of the window's _NET_FRAME_EXTENTS: listen before asking.
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = window;
  request.type = atoms[1];
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&request));
  // Requests sit in xcb's buffer until flushed; without this the wait below could run out with the
  // question still unsent.
  xcb_flush(connection);
  if (!AwaitPropertyChange(connection, window, atoms[2], deadline)) return std::nullopt;
  XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, window, atoms[2], XCB_ATOM_CARDINAL, 0, 4),
          nullptr),
      &std::free);
  // Four 32-bit values make 16 bytes; anything shorter would be read past its end below.
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) {
    return std::nullopt;
  }
  // left, right, top, bottom
  const auto* extents = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // QMargins takes left, top, right, bottom, hence the swapped indices: extents of 1, 2, 30, 4
  // become left 1, top 30, right 2, bottom 4.
  return QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]),
                  static_cast<int>(extents[1]), static_cast<int>(extents[3]));
}

}  // namespace

// The deadline starts before connecting, so time spent on that shortens the wait for the answer;
// it limits that wait only, not the round trips before it.
std::optional<QMargins> AskFrameMargins(std::uint32_t window, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
  // A connection of its own, so that the window manager's answer is not taken from under Qt.
  int screenNumber = 0;
  const Connection connection(xcb_connect(nullptr, &screenNumber), &xcb_disconnect);
  // xcb_connect returns an object even when it fails, so the error has to be asked for; that
  // object needs disconnecting too, which the smart pointer does.
  if (xcb_connection_has_error(connection.get())) return std::nullopt;
  return AskExtents(connection.get(), screenNumber, window, deadline);
}

// Gives the margins without a window of the caller's, by asking for a throwaway one created on
// this same connection.
std::optional<QMargins> AskPlainFrameMargins(int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
  int screenNumber = 0;
  const Connection connection(xcb_connect(nullptr, &screenNumber), &xcb_disconnect);
  if (xcb_connection_has_error(connection.get())) return std::nullopt;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return std::nullopt;
  // Never mapped, and of a class of its own, so that no rule for the note's class applies.
  const xcb_window_t probe = xcb_generate_id(connection.get());
  xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, probe, screens.data->root, 0, 0, 100,
                    100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screens.data->root_visual, 0, nullptr);
  // WM_CLASS holds two strings, instance then class, each ended by a null; sizeof counts the
  // closing one too, 34 bytes in all.
  constexpr char kClass[] = "vokil-frame-probe\0VokilFrameProbe";
  xcb_change_property(connection.get(), XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_CLASS,
                      XCB_ATOM_STRING, 8, sizeof kClass, kClass);
  std::optional<QMargins> margins = AskExtents(connection.get(), screenNumber, probe, deadline);
  xcb_destroy_window(connection.get(), probe);
  xcb_flush(connection.get());
  return margins;
}

namespace {

// Null without an application object or when Qt does not run on X11. The connection belongs to Qt
// and must not be disconnected here.
xcb_connection_t* QtConnection() {
  const auto* x11 =
      qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// The window's _NET_WM_STATE atoms, from its own property.
std::vector<xcb_atom_t> StateAtoms(xcb_connection_t* connection, xcb_window_t window,
                                   xcb_atom_t state) {
  XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 64),
          nullptr),
      &std::free);
  if (!reply || reply->format != 32) return {};
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  return {atoms, atoms + xcb_get_property_value_length(reply.get()) / 4};
}

}  // namespace

// The caller must say truthfully whether the window is mapped, as that decides who may change the
// state. True means the request was sent, not that the window manager has followed it.
bool SetKeptAbove(std::uint32_t window, bool above, bool mapped) {
  xcb_connection_t* connection = QtConnection();
  if (!connection) return false;
  constexpr const char* kNames[] = {"_NET_WM_STATE", "_NET_WM_STATE_ABOVE"};
  const auto atoms = Atoms(connection, kNames);
  if (atoms[0] == XCB_ATOM_NONE || atoms[1] == XCB_ATOM_NONE) return false;
  if (mapped) {
    // The change is the window manager's to make (EWMH, _NET_WM_STATE): 1 adds, 0 removes;
    // the last field says a normal application asks.
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = atoms[0];
    request.data.data32[0] = above ? 1 : 0;
    request.data.data32[1] = atoms[1];
    request.data.data32[2] = 0;
    request.data.data32[3] = 1;
    // The message must go to the root of the window's own screen, which the geometry reply names;
    // no reply means the window is gone.
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
        &std::free);
    if (!geometry) return false;
    xcb_send_event(connection, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
  } else {
    // Before the map the client sets the property itself; Qt keeps what it finds there.
    std::vector<xcb_atom_t> states = StateAtoms(connection, window, atoms[0]);
    // Removed first in either case, so that adding it never lists it twice and the window's other
    // states are kept.
    std::erase(states, atoms[1]);
    if (above) states.push_back(atoms[1]);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms[0], XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
  }
  xcb_flush(connection);
  return true;
}

// Answers true whenever the state cannot be read, so false means that a state was really found.
bool ShownAsNormal(std::uint32_t window) {
  const auto* x11 =
      qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return true;
  const auto atoms = Atoms(connection, kStateNames);
  if (atoms[0] == XCB_ATOM_NONE) return true;
  XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, window, atoms[0], XCB_ATOM_ATOM, 0, 64),
          nullptr),
      &std::free);
  if (!reply || reply->format != 32) return true;
  const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  for (int i = 0; i < count; ++i) {
    // The search starts after the property's own name. A window only kept above is still normal,
    // while one maximized in a single direction is not.
    if (std::find(atoms.begin() + 1, atoms.end(), states[i]) != atoms.end()) return false;
  }
  return true;
}

}  // namespace vokil
