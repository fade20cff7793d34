// Desktop composition: whether the screen's windows are composed, so that the transparent
// parts of a translucent window (a dialog's underlay with its rounded rim and shadow) show
// what lies behind them. On X that is a compositing manager, which owns the screen's
// selection "_NET_WM_CM_S<screen>"; without one the X server paints those parts black. The
// answer is asked anew at every call: a compositor may start or end while a program runs.
// Qt's offscreen platform keeps every window's picture with its alpha (composed); other
// platforms (Wayland) always compose.
#pragma once

#include "platform/ui/winuser.h"

// S_OK with *enabled TRUE or FALSE; E_INVALIDARG for a null pointer.
HRESULT DwmIsCompositionEnabled(BOOL* enabled);
