#pragma once
// What the X window manager has done with this program's windows, read from the X server:
// tests wait on it instead of giving the window manager a fixed time.

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include <xcb/xcb.h>

namespace windowmanager {

// This program's own connection to the X server; null on any other platform.
inline xcb_connection_t* Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// A window's ICCCM state as the window manager set it: 0 withdrawn (or none), 1 normal,
// 3 iconic.
inline std::uint32_t StateOf(const QWidget& window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr || window.windowHandle() == nullptr) return 0;
  const char name[] = "WM_STATE";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, uint16_t(sizeof name - 1), name), nullptr);
  const xcb_atom_t wmState = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
  free(atom);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, xcb_window_t(window.winId()), wmState, wmState, 0, 1),
      nullptr);
  std::uint32_t state = 0;
  if (reply && xcb_get_property_value_length(reply) >= 4)
    state = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  free(reply);
  return state;
}

inline constexpr std::uint32_t kIconicState = 3;

// Whether the window manager has finished with these windows' state: each is minimised on
// the X server's side (iconic) exactly when the program sees it minimised, so no change the
// window manager made or was asked for is still on its way.
inline bool StatesSettled(std::initializer_list<const QWidget*> windows) {
  return std::all_of(windows.begin(), windows.end(), [](const QWidget* window) {
    return (StateOf(*window) == kIconicState) == window->isMinimized();
  });
}

// Whether the window manager has let go of a hidden window: it no longer holds it in a
// frame of its own but has given it back to the root window (the program clears WM_STATE
// itself as it hides the window, so that tells nothing). True without a window manager.
inline bool LetGo(const QWidget& window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return true;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
      connection, xcb_query_tree(connection, xcb_window_t(window.winId())), nullptr);
  const bool atRoot = tree == nullptr || tree->parent == tree->root;
  free(tree);
  return atRoot;
}

}  // namespace windowmanager
