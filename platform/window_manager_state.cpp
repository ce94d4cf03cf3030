/*
 * Asks the X server for the list of states set on a window and looks in it for those that rule out
 * a normal window. Atoms turns the names into the server's ids, which ShownAsNormal needs before
 * it can read the property. Each failure on the way ends in true.
 */
#include "platform/window_manager_state.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vokil {
namespace {

// XCB allocates replies with malloc, so they must be released with free, not delete.
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// The atoms of `names`, asked for together so that they cost one round trip.
template <std::size_t N>
std::array<xcb_atom_t, N> Atoms(xcb_connection_t* connection, const char* const (&names)[N]) {
  std::array<xcb_intern_atom_cookie_t, N> cookies;
  for (std::size_t i = 0; i < N; ++i) {
    // The 1 means only if it exists: a name unknown to the server gives XCB_ATOM_NONE and is not
    // created.
    cookies[i] = xcb_intern_atom(connection, 1, std::strlen(names[i]), names[i]);
  }
  std::array<xcb_atom_t, N> atoms;
  for (std::size_t i = 0; i < N; ++i) {
    // Waiting starts only after all requests are sent; a failed one gives a null reply.
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr),
                                            &std::free);
    atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  return atoms;
}

// The order matters: ShownAsNormal reads the property at index 0 and searches the rest as states.
constexpr const char* kStateNames[] = {"_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT",
                                       "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_HIDDEN",
                                       "_NET_WM_STATE_FULLSCREEN"};

}  // namespace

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
  // A window without the property gives a reply of format 0.
  if (!reply || reply->format != 32) return true;
  const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: 12 bytes are 3 atoms.
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  for (int i = 0; i < count; ++i) {
    // One match is enough, so a window maximized only vertically is not normal.
    if (std::find(atoms.begin() + 1, atoms.end(), states[i]) != atoms.end()) return false;
  }
  return true;
}

}  // namespace vokil
