// DwmIsCompositionEnabled (see dwmapi.h): on X, through Qt's own connection to the server.
#include "platform/ui/dwmapi.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <string>

#include "platform/ui/ui_app.h"

namespace {

// The screen number of the display Qt connected to ("host:display.screen", 0 by default).
int ScreenNumber() {
  int screen = 0, display = 0;
  char* host = nullptr;
  if (!xcb_parse_display(std::getenv("DISPLAY"), &host, &display, &screen)) screen = 0;
  std::free(host);
  return screen;
}

bool CompositorOwnsScreen(xcb_connection_t* c) {
  const std::string name = "_NET_WM_CM_S" + std::to_string(ScreenNumber());
  // The atom exists once any client has named it; one that does not exist has no owner.
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  if (!atom) return false;
  const xcb_atom_t a = atom->atom;
  std::free(atom);
  if (a == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a), nullptr);
  if (!owner) return false;
  const bool owned = owner->owner != XCB_NONE;
  std::free(owner);
  return owned;
}

}  // namespace

HRESULT DwmIsCompositionEnabled(BOOL* enabled) {
  if (!enabled) return E_INVALIDARG;
  *enabled = TRUE;
  if (!ui::EnsureApp() || QGuiApplication::platformName() != QLatin1String("xcb")) return S_OK;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  *enabled = c && CompositorOwnsScreen(c) ? TRUE : FALSE;
  return S_OK;
}
