// The message window overlay (see mssgwnd.h). The overlay keeps its own copy of the
// text: the caller's buffer may be gone by the time the window repaints.
#include "prj/gui/cntrls/mssgwnd.h"

#include "prj/fps/fp_data.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/drawfunc.h"
#include "prj/gui/cntrls/layout.h"

using namespace Gdiplus;

// Keeps one overlay window and its text in static state that the painting code reads directly.
// AttachWnd creates a layered popup over the owner and puts MssgWndProc in place of the static
// control's procedure. MssgWnd_SetText stores text and colours, then sends WM_SETTEXT, which
// redraws at once. MssgWnd_Close destroys the window, and must come before another AttachWnd,
// which would overwrite the handle.
HWND MSSG_WND::hWnd = 0;
HWND MSSG_WND::hOwner = 0;
MSSG_RECT MSSG_WND::rc{0, 0, 0, 0};
HFONT MSSG_WND::hFont = nullptr;
std::string MSSG_WND::Text;
bool MSSG_WND::HasText = false;
WNDPROC MSSG_WND::OldProc = nullptr;
COLORREF MSSG_WND::clrText = 0x646464;
COLORREF MSSG_WND::Panel = 0x969696;

namespace {

void PaintOverlay(HDC dc) {
  const INT w = MSSG_WND::rc.width, h = MSSG_WND::rc.height;
  HGDIOBJ op = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ ob = SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, 0, 0, w, h);  // black is the see-through colour
  SelectObject(dc, op);
  SelectObject(dc, ob);
  // Panel only switches the panel on; its colours come from Layout. Without a text the panel is
  // still drawn, but empty.
  if (MSSG_WND::Panel) {
    Graphics g(dc);
    g.SetSmoothingMode(SmoothingModeHighQuality);
    GraphicsPath path;
    GetRoundRectPath(&path, 3, 3, w - 5, h - 5, 35);
    Layout.pBrush->SetColor(GpColor(Layout.clr_Dlg_Info_bck));
    g.FillPath(Layout.pBrush, &path);
    Layout.pPen3->SetColor(GpColor(Layout.clr_Dlg_Info_bck_caption));
    g.DrawPath(Layout.pPen3, &path);
  }
  if (!MSSG_WND::HasText) return;
  SetTextColor(dc, MSSG_WND::clrText);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ of = MSSG_WND::hFont ? SelectObject(dc, MSSG_WND::hFont) : nullptr;
  const char* t = MSSG_WND::Text.c_str();
  if (MSSG_WND::Panel) {
    RECT m{0, 0, w - 18, h};
    DrawTextA(dc, t, -1, &m, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_EDITCONTROL);
    // The first DrawTextA only measures, because DT_VCENTER works for single lines alone. With h
    // 300 and a text 60 high, drawing starts at 120.
    const INT dy = (h - (m.bottom - m.top)) / 2;
    RECT r{9, dy, w, h};
    DrawTextA(dc, t, -1, &r, DT_WORDBREAK | DT_CENTER | DT_EDITCONTROL);
  } else {
    // Without a panel the text is a single line, 8 pixels above the bottom edge.
    RECT r{9, 0, w, h - 8};
    DrawTextA(dc, t, -1, &r, DT_SINGLELINE | DT_CENTER | DT_BOTTOM | DT_EDITCONTROL);
  }
  if (of) SelectObject(dc, of);
}

LRESULT MssgWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintOverlay(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    // Serves only as a redraw signal: lp is ignored and the text is taken from MSSG_WND::Text, so
    // the statics must be set before sending. Painting straight away shows the text even if the
    // caller does not return to its message loop soon.
    case WM_SETTEXT: {
      HDC dc = GetDC(hwnd);
      PaintOverlay(dc);
      ReleaseDC(hwnd, dc);
      return 0;
    }
    case WM_ERASEBKGND: {
      HDC dc = GetDC(hwnd);
      HGDIOBJ op = SelectObject(dc, GetStockObject(WHITE_PEN));
      HGDIOBJ ob = SelectObject(dc, GetStockObject(DKGRAY_BRUSH));
      Rectangle(dc, 0, 0, MSSG_WND::rc.width, MSSG_WND::rc.height);
      SelectObject(dc, op);
      SelectObject(dc, ob);
      ReleaseDC(hwnd, dc);
      // Non-zero tells Windows that the background is done; PaintOverlay then covers this whole
      // area.
      return 1;
    }
    case WM_CHAR:
      // 27 is the Esc character; other characters are swallowed.
      if (wp == 27) SendMessage(MSSG_WND::hOwner, WM_FP_RESULT, static_cast<WPARAM>(-1), -1);
      return 1;
    default: return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace

// Only forgets the handle and does not destroy a window, so call it while no overlay exists.
void MssgWnd_Init() {
  MSSG_WND::hWnd = 0;
  MSSG_WND::hFont = nullptr;
  MSSG_WND::Text.clear();
  MSSG_WND::HasText = false;
  MSSG_WND::clrText = 0x646464;
}

// The owner's rectangle is read once and the popup is created without a parent, so the overlay
// does not follow later moves or resizing.
void AttachWnd(HWND owner, HFONT font) {
  MSSG_WND::hOwner = owner;
  RECT r{};
  GetWindowRect(owner, &r);
  MSSG_WND::rc = MSSG_RECT{r.left, r.top, r.right - r.left, r.bottom - r.top};
  MSSG_WND::hWnd = CreateWindowExA(WS_EX_LAYERED | WS_EX_APPWINDOW | WS_EX_TOPMOST, "static", "", WS_POPUP | WS_VISIBLE,
                                   r.left, r.top, MSSG_WND::rc.width, MSSG_WND::rc.height, 0, 0, nullptr, nullptr);
  if (!MSSG_WND::hWnd) LOG_ERR("CreateWindowExA");
  // The screen position was needed only for creation; painting starts from 0, 0.
  MSSG_WND::rc.left = MSSG_WND::rc.top = 0;
  if (MSSG_WND::hWnd) {
    // Colour key 0 makes every pure black pixel transparent, so a text colour of 0 would be
    // invisible too.
    if (!SetLayeredWindowAttributes(MSSG_WND::hWnd, 0, 0, LWA_COLORKEY))
      MessageBoxA(MSSG_WND::hWnd, "SetLayeredWindowAttributes", "Error", MB_OK);
    // The procedure is replaced before UpdateWindow, so that the paint it triggers already goes
    // through PaintOverlay.
    MSSG_WND::OldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(MSSG_WND::hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MssgWndProc)));
    ShowWindow(MSSG_WND::hWnd, SW_SHOWNORMAL);
    UpdateWindow(MSSG_WND::hWnd);
    BringWindowToTop(MSSG_WND::hWnd);
    SetForegroundWindow(MSSG_WND::hWnd);
    SetActiveWindow(MSSG_WND::hWnd);
  }
  MSSG_WND::hFont = font;
}

// Null removes the text. Without an overlay the values are only stored, and the next one paints
// with them.
void MssgWnd_SetText(const char* text, COLORREF panel, COLORREF colour) {
  MSSG_WND::Panel = panel;
  MSSG_WND::clrText = colour;
  MSSG_WND::HasText = text != nullptr;
  MSSG_WND::Text = text ? text : "";
  if (MSSG_WND::hWnd) SendMessage(MSSG_WND::hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(MSSG_WND::Text.c_str()));
}

void MssgWnd_Close() {
  // Makes a repeated call, or one without an overlay, harmless.
  if (!MSSG_WND::hWnd) return;
  DestroyWindow(MSSG_WND::hWnd);
  MSSG_WND::hWnd = 0;
  MSSG_WND::hFont = nullptr;
  MSSG_WND::Text.clear();
  MSSG_WND::HasText = false;
}
