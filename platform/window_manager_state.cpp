#include "platform/window_manager_state.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vokil {
namespace {

template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  XcbReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name),
                            nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

bool ShownAsNormal(std::uint32_t window) {
  const auto* x11 =
      qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return true;
  const xcb_atom_t stateAtom = Atom(connection, "_NET_WM_STATE");
  if (stateAtom == XCB_ATOM_NONE) return true;
  XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 64),
          nullptr),
      &std::free);
  if (!reply || reply->format != 32) return true;
  const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  for (const char* name : {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
                           "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN"}) {
    const xcb_atom_t atom = Atom(connection, name);
    for (int i = 0; i < count; ++i) {
      if (atom != XCB_ATOM_NONE && states[i] == atom) return false;
    }
  }
  return true;
}

}  // namespace vokil
