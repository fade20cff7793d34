// Default window procedures: the generic one (DefWindowProcW) and those of the standard
// classes (buttons with their states and auto-radio groups, statics, edits over Qt's line
// and text editors, and the dialog class's DefDlgProc part). They keep their state in the
// window, not in the C++ object, so attaching a control object changes nothing they do.
#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/stop_signals.h"
#include "platform/ui/ui_internal.h"

namespace ui {
namespace {

bool IsTopLevel(const WndState* s) { return !s->IsChild(); }

// The strip that WM_NCCALCSIZE cuts from the window and WM_NCPAINT then fills, so both must take
// the width from here. The styles add up: a child with WS_BORDER and WS_EX_CLIENTEDGE gets 1 + 2 =
// 3 pixels on each side.
int BorderInset(const WndState* s) {
  // WS_CAPTION is more than one bit and shares one with WS_BORDER, so the whole mask is compared;
  // a plain border must not pass for a caption.
  if (IsTopLevel(s) && ((s->style & WS_CAPTION) == WS_CAPTION || (s->style & WS_THICKFRAME))) return 0;  // the desktop's frame
  int b = 0;
  if (s->style & WS_BORDER) b += 1;
  if (s->exStyle & WS_EX_CLIENTEDGE) b += 2;
  if (s->exStyle & WS_EX_STATICEDGE) b += 1;
  if ((s->exStyle & WS_EX_DLGMODALFRAME) && !IsTopLevel(s)) b += 3;
  return b;
}

// Climbs through the parents until a window is no child or its parent's handle no longer resolves,
// so a detached child yields itself or its highest living ancestor.
HWND TopOf(WndState* s) {
  while (s->IsChild() && State(s->parent)) s = State(s->parent);
  return s->hwnd;
}

// Tells the parent through WM_COMMAND: the control's id in the low word of wParam, the code in the
// high word, the handle in lParam. The parent's handler may destroy this window, so the callers
// notify last and do not touch s afterwards.
void Notify(WndState* s, WORD code) {
  if (!s->IsChild()) return;
  if (WndState* p = State(s->parent))
    Dispatch(p, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(s->id), code), static_cast<LPARAM>(s->hwnd));
}

// Lets the parent choose the colours: its handler sets the text and background colours in dc and
// returns the brush. A parent that passes the message on, like a window without a parent, gets
// DefaultProc's system colours. The painting code skips the fill when the brush is null.
HBRUSH CtlColor(WndState* s, UINT msg, HDC dc) {
  WndState* p = s->IsChild() ? State(s->parent) : nullptr;
  if (!p) return reinterpret_cast<HBRUSH>(DefaultProc(s, msg, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(s->hwnd)));
  return reinterpret_cast<HBRUSH>(Dispatch(p, msg, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(s->hwnd)));
}

// The text as kept in s->text, for windows without a Qt editor; EditProc answers the same messages
// from its widget. A null pointer in WM_SETTEXT clears the text.
LRESULT TextMessage(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SETTEXT: {
      const auto* t = reinterpret_cast<const WCHAR*>(lp);
      s->text = t ? std::u16string(t) : std::u16string();
      // Only a top-level window has a title in the desktop's frame; a child's text is drawn by its
      // own procedure.
      if (IsTopLevel(s) && s->widget)
        s->widget->setWindowTitle(QString::fromUtf16(s->text.data(), static_cast<qsizetype>(s->text.size())));
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<WCHAR*>(lp);
      if (!buf || wp == 0) return 0;
      return static_cast<LRESULT>(wcsncpy16(buf, static_cast<size_t>(wp), s->text));
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s->text.size());
    default: return 0;
  }
}

void Invalidate(WndState* s) { InvalidateRect(s->hwnd, nullptr, TRUE); }

// A top-level window shows its icons where the desktop shows a window's icon.
void ShowWindowIcon(WndState* s) {
  if (!IsTopLevel(s) || !s->widget) return;
  QIcon icon;
  // Both slots go into one QIcon, which picks the fitting pixmap for each size asked. A slot
  // without an image is passed over.
  for (HICON i : s->icons)
    if (i && i->data && !i->data->image.isNull()) icon.addPixmap(QPixmap::fromImage(i->data->image));
  s->widget->setWindowIcon(icon);
}

}  // namespace

// The end of the chain for the procedures here: what they do not handle comes to this one, and
// what it does not know answers 0. Several cases run other windows' code, which may destroy this
// window, so the handle is copied first for checks with State.
LRESULT DefaultProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  const HWND h = s->hwnd;
  switch (msg) {
    case WM_NCCALCSIZE: {
      const int b = BorderInset(s);
      // With a nonzero wParam lp points to NCCALCSIZE_PARAMS, whose first rectangle is the
      // proposed window; otherwise lp is the rectangle itself. Either is shrunk in place to become
      // the client area.
      RECT* r = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
      if (r && b) InflateRect(r, -b, -b);
      // Done after the border, so the bars lie inside it. The max keeps a window narrower than its
      // bar at zero width instead of giving a rectangle turned inside out.
      if (r && s->scroll) {
        // The window's own scroll bars take their strip of the window.
        if (s->scroll->shown[SB_VERT]) r->right = std::max(r->left, r->right - ScrollBarExtent());
        if (s->scroll->shown[SB_HORZ]) r->bottom = std::max(r->top, r->bottom - ScrollBarExtent());
      }
      return 0;
    }
    case WM_NCPAINT: {
      const int b = BorderInset(s);
      if (!b) return 0;
      HDC dc = GetWindowDC(h);
      const int w = s->Width(), ht = s->Height();
      HBRUSH frame = CreateSolidBrush((s->exStyle & WS_EX_CLIENTEDGE) ? RGB(160, 160, 160) : RGB(100, 100, 100));
      // Top, bottom, left and right strips in window coordinates. For a 100 by 50 window with b =
      // 2 the bottom one is {0, 48, 100, 50} and the right one {98, 0, 100, 50}; the corners are
      // simply filled twice.
      RECT edges[4] = {{0, 0, w, b}, {0, ht - b, w, ht}, {0, 0, b, ht}, {w - b, 0, w, ht}};
      for (RECT& e : edges) FillRect(dc, &e, frame);
      DeleteObject(frame);
      ReleaseDC(h, dc);
      return 0;
    }
    // Nothing is drawn, but the pair still runs: in Win32 it is what marks the window as painted,
    // and without it the same paint would be asked for again.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 0;
    // A minimised window's background is its ordinary one.
    case WM_ICONERASEBKGND: return Dispatch(s, WM_ERASEBKGND, wp, 0);
    case WM_SETICON: {
      // Slot 1 holds the big icon, slot 0 takes any other wParam. The previous handle is returned
      // and not destroyed here, so it stays the caller's to free.
      HICON& slot = s->icons[wp == ICON_BIG ? 1 : 0];
      HICON old = slot;
      slot = reinterpret_cast<HICON>(lp);
      ShowWindowIcon(s);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: return reinterpret_cast<LRESULT>(s->icons[wp == ICON_BIG ? 1 : 0]);
    case WM_NCHITTEST: return HTCLIENT;
    case WM_MOUSEACTIVATE: return 1;
    // The parent is asked first, and through its own default handling so are the windows above it.
    // TRUE from one of them means the cursor is set and the search ends.
    case WM_SETCURSOR:
      if (s->IsChild())
        if (WndState* p = State(s->parent); p && Dispatch(p, WM_SETCURSOR, wp, lp)) return TRUE;
      return FALSE;
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      // A wheel the window does not use goes to its parent.
      if (s->IsChild())
        if (WndState* p = State(s->parent)) return Dispatch(p, msg, wp, lp);
      return 0;
    case WM_SYSKEYDOWN:
      // The close goes out as SC_CLOSE, which becomes WM_CLOSE below, so the top-level window can
      // intercept either step and stay open. The key may arrive at a focused child, hence TopOf.
      if (wp == VK_F4 && (lp & KF_ALTDOWN_LPARAM)) {
        // Alt+F4 closes the top-level window.
        SendMessage(TopOf(s), WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_NCLBUTTONDOWN:
      // A press on what the window calls its caption moves the window.
      if (wp == static_cast<WPARAM>(HTCAPTION)) SendMessage(h, WM_SYSCOMMAND, SC_MOVE | static_cast<WPARAM>(HTCAPTION), lp);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command can carry extra data and are masked off: the caption
      // press above sends SC_MOVE | HTCAPTION, 0xF012, which must still compare equal to SC_MOVE,
      // 0xF010.
      if ((wp & 0xFFF0) == SC_MOVE) BeginMoveLoop(s);
      else if ((wp & 0xFFF0) == SC_CLOSE) SendMessage(h, WM_CLOSE, 0, 0);
      else if ((wp & 0xFFF0) == SC_MINIMIZE) ShowWindow(h, SW_MINIMIZE);
      else if ((wp & 0xFFF0) == SC_RESTORE) ShowWindow(h, SW_RESTORE);
      return 0;
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: return TextMessage(s, msg, wp, lp);
    // WM_SIZE and WM_MOVE are produced here, so a window that handles this message without passing
    // it on gets neither from it. The size sent is that of the client area, and its wParam is 1
    // while the window is minimised.
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
      if (pos && !(pos->flags & SWP_NOSIZE))
        Dispatch(s, WM_SIZE, s->minimized ? 1 : 0,
                 MAKELPARAM(static_cast<WORD>(s->rcClient.right - s->rcClient.left),
                            static_cast<WORD>(s->rcClient.bottom - s->rcClient.top)));
      // The WM_SIZE handler may have destroyed the window, so the handle is looked up again before
      // s is read.
      if (State(h) && pos && !(pos->flags & SWP_NOMOVE))
        Dispatch(s, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(s->rcWindow.left), static_cast<WORD>(s->rcWindow.top)));
      return 0;
    }
    // These cases end the colour requests that CtlColor and DialogProc send. Both colours are set
    // in the DC, since text is drawn with them, and the brush belongs to the system: callers fill
    // with it and never delete it.
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
      SetTextColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_BTNTEXT));
      SetBkColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      SetTextColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_TIMER:
      // A timer set with a callback carries it in lParam, and it is called here; a tick without
      // one is for the window's own handler and does nothing by default.
      if (lp) reinterpret_cast<TIMERPROC>(lp)(h, WM_TIMER, static_cast<UINT_PTR>(wp), GetTickCount());
      return 0;
    default: return 0;
  }
}

// ---- Buttons --------------------------------------------------------------------------------
namespace {

UINT ButtonType(const WndState* s) { return s->style & BS_TYPEMASK; }
// Both radio types share the look, the dialog code and the membership of a group, but only
// BS_AUTORADIOBUTTON checks itself and clears the others on a click.
bool IsRadio(UINT t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

// The auto-radio buttons of s's group: from the previous WS_GROUP sibling to the next.
std::vector<HWND> RadioGroup(WndState* s) {
  std::vector<HWND> group;
  WndState* p = State(s->parent);
  if (!p) return group;
  const auto& kids = p->children;
  auto it = std::find(kids.begin(), kids.end(), s->hwnd);
  if (it == kids.end()) return group;
  auto start = it;
  // Walks back to the window that opens the group, or to the first child when none does. With
  // siblings R1 (WS_GROUP), R2, R3, OK (WS_GROUP), a start at R3 stops at R1, and the loop below
  // collects R1, R2, R3 and ends at OK.
  while (start != kids.begin()) {
    WndState* cs = State(*start);
    if (cs && (cs->style & WS_GROUP)) break;
    --start;
  }
  for (auto i = start; i != kids.end(); ++i) {
    WndState* cs = State(*i);
    if (!cs) continue;
    // The first window may carry WS_GROUP itself, as it opens the group; on a later one the style
    // opens the next group.
    if (i != start && (cs->style & WS_GROUP)) break;
    // Other controls between the radio buttons are passed over without ending the group.
    if (cs->kind == ClassKind::Button && IsRadio(ButtonType(cs))) group.push_back(*i);
  }
  return group;
}

// Changes the mark alone: no BN_CLICKED is sent and no other radio button is cleared, so
// BM_SETCHECK from the program has neither effect. An unchanged state causes no redraw.
void SetCheckState(WndState* s, int c) {
  if (s->check == c) return;
  s->check = c;
  Invalidate(s);
}

// The common end of a mouse click, the space key and BM_CLICK. The state changes before the parent
// is told, so a BN_CLICKED handler that asks for the check reads the new one.
void Click(WndState* s) {
  const HWND h = s->hwnd;
  switch (ButtonType(s)) {
    case BS_AUTOCHECKBOX: SetCheckState(s, s->check ? 0 : 1); break;
    // Goes round 0, 1, 2, 0: unchecked, checked, indeterminate.
    case BS_AUTO3STATE: SetCheckState(s, (s->check + 1) % 3); break;
    case BS_AUTORADIOBUTTON:
      // The others are cleared before this one is set, so the group never holds two marks because
      // of the click. Each handle is resolved again in case its window is gone.
      for (HWND o : RadioGroup(s))
        if (WndState* os = State(o); os && o != h) SetCheckState(os, 0);
      SetCheckState(s, 1);
      break;
    // Push buttons, owner-drawn ones and the types without AUTO keep their state; the parent
    // changes it on BN_CLICKED if it wants to.
    default: break;
  }
  if (State(h)) Notify(s, BN_CLICKED);
}

// Fills the background from the parent's brush, then draws by type: a box or circle with text
// beside it, or a push button face with centred text. If no painter can be had, the background
// alone remains.
void PaintStandardButton(WndState* s, HDC dc, const RECT& rc) {
  HBRUSH br = CtlColor(s, WM_CTLCOLORBTN, dc);
  if (br) FillRect(dc, &rc, br);
  DcPainter dp(dc);
  if (!dp.ok()) return;
  QPainter& p = dp.p();
  const UINT t = ButtonType(s);
  const QFont f = QFontOf(s->font);
  p.setFont(f);
  // The shortcut marks are dropped, so "&Open" is drawn as "Open" without an underline.
  const QString text = QString::fromUtf16(s->text.data(), static_cast<qsizetype>(s->text.size())).remove(u'&');
  const QColor fg = s->enabled ? QColor(0, 0, 0) : QColor(109, 109, 109);
  if (t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE || IsRadio(t)) {
    // The mark is centred in height: in a 21 pixel high button y is (21 - 13) / 2 = 4. Qt's
    // outlines come out one pixel larger than their rectangle, so box - 1 is passed to get 13
    // pixels.
    const int box = 13, y = (rc.bottom - rc.top - box) / 2;
    p.setPen(QColor(51, 51, 51));
    p.setBrush(Qt::white);
    if (IsRadio(t)) p.drawEllipse(QRect(0, y, box - 1, box - 1));
    else p.drawRect(QRect(0, y, box - 1, box - 1));
    // Any nonzero state gets the same inner mark, so the third state looks like the checked one.
    // The square fill is 7 pixels wide from 3, leaving 3 on each side; the circle passes 6 because
    // its outline adds one.
    if (s->check) {
      p.setBrush(QColor(51, 51, 51));
      if (IsRadio(t)) p.drawEllipse(QRect(3, y + 3, box - 7, box - 7));
      else p.fillRect(QRect(3, y + 3, box - 6, box - 6), QColor(51, 51, 51));
    }
    p.setPen(fg);
    p.drawText(QRect(box + 4, 0, rc.right - box - 4, rc.bottom), Qt::AlignVCenter | Qt::AlignLeft, text);
    return;
  }
  const QRect r(0, 0, rc.right - rc.left, rc.bottom - rc.top);
  p.fillRect(r, s->pushed ? QColor(204, 228, 247) : QColor(225, 225, 225));
  p.setPen((s->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? QColor(0, 120, 215) : QColor(173, 173, 173));
  // One pixel less on the right and bottom keeps the outline inside the button.
  p.drawRect(r.adjusted(0, 0, -1, -1));
  p.setPen(fg);
  p.drawText(r, Qt::AlignCenter, text);
}

}  // namespace

LRESULT ButtonProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  const HWND h = s->hwnd;
  switch (msg) {
    // Tells dialog key handling what Enter may do here. The type field holds one value, so an
    // owner-drawn button cannot also be the default type and answers as a plain push button.
    case WM_GETDLGCODE: {
      const UINT t = ButtonType(s);
      if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (t == BS_PUSHBUTTON || t == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadio(t)) return DLGC_BUTTON | 0x40;  // DLGC_RADIOBUTTON
      return DLGC_BUTTON;
    }
    case BM_GETCHECK: return s->check;
    case BM_SETCHECK: SetCheckState(s, static_cast<int>(wp)); return 0;
    case BM_GETSTATE:
      // The check occupies the low two bits, with the pressed and focus flags above them: a
      // checked, pressed button with the focus gives 1 | 4 | 8 = 13.
      return static_cast<LRESULT>(s->check | (s->pushed ? UINT{BST_PUSHED} : 0u) | (GetFocus() == h ? UINT{BST_FOCUS} : 0u));
    case BM_SETSTATE:
      if (s->pushed != (wp != 0)) {
        s->pushed = wp != 0;
        Invalidate(s);
      }
      return 0;
    case BM_SETSTYLE:
      // Only the type bits are replaced; BS_NOTIFY, WS_GROUP and the other styles survive a switch
      // between the plain and the default type.
      s->style = (s->style & ~BS_TYPEMASK) | (static_cast<DWORD>(wp) & BS_TYPEMASK);
      if (lp) Invalidate(s);
      return 0;
    case BM_CLICK: Click(s); return 0;
    // A double click counts as another press, so quick clicking loses no clicks. Nothing is
    // reported yet: the click belongs to the release.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(h);
      SetCapture(h);
      // Moving the focus runs other handlers, which may destroy the button, so the handle is
      // checked before s is used again.
      if (State(h) && !s->pushed) {
        s->pushed = true;
        Invalidate(s);
      }
      return 0;
    case WM_MOUSEMOVE:
      // While the button holds the capture its pressed look follows the pointer in and out.
      // Leaving it clears pushed, which is how a release outside cancels the click.
      if ((wp & MK_LBUTTON) && GetCapture() == h) {
        RECT rc;
        GetClientRect(h, &rc);
        const bool in = PtInRect(&rc, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        if (in != s->pushed) {
          s->pushed = in;
          Invalidate(s);
        }
      }
      return 0;
    case WM_LBUTTONUP: {
      // Remembered before the state is cleared. A click needs a press that is still held and a
      // release inside the client area. The button is already up when Click runs, so a handler
      // that opens a box does not leave it looking pressed, and nothing touches s after the click.
      const bool wasPushed = s->pushed;
      if (GetCapture() == h) ReleaseCapture();
      s->pushed = false;
      Invalidate(s);
      RECT rc;
      GetClientRect(h, &rc);
      if (wasPushed && PtInRect(&rc, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)})) Click(s);
      return 0;
    }
    case WM_KEYDOWN:
      // Key repeat sends further presses while space is held; only the first changes the state.
      // The click comes with the release, as with the mouse.
      if (wp == VK_SPACE && !s->pushed) {
        s->pushed = true;
        Invalidate(s);
      }
      return 0;
    case WM_KEYUP:
      if (wp == VK_SPACE && s->pushed) {
        s->pushed = false;
        Invalidate(s);
        Click(s);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Invalidate(s);
      // Focus changes are reported only to a parent that asked for them with BS_NOTIFY; the redraw
      // is needed either way, as owner-drawn buttons show the focus.
      if (s->style & BS_NOTIFY) Notify(s, msg == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
      return 0;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (lp) Invalidate(s);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: TextMessage(s, msg, wp, lp); Invalidate(s); return TRUE;
    case WM_ENABLE: Invalidate(s); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      // Selected for an owner that draws the text itself; the standard painting takes s->font
      // directly.
      if (s->font) SelectObject(dc, s->font);
      if (ButtonType(s) == BS_OWNERDRAW) {
        // The item lives on the stack and is good only while the parent handles WM_DRAWITEM. The
        // parent draws the whole button from these state bits on every paint, so no partial action
        // is ever reported.
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = s->id;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (s->pushed ? UINT{ODS_SELECTED} : 0u) | (GetFocus() == h ? UINT{ODS_FOCUS} : 0u) |
                        (s->enabled ? 0u : UINT{ODS_DISABLED}) | (s->check ? UINT{ODS_CHECKED} : 0u);
        dis.hwndItem = h;
        dis.hDC = dc;
        dis.rcItem = rc;
        if (WndState* p = State(s->parent)) Dispatch(p, WM_DRAWITEM, s->id, reinterpret_cast<LPARAM>(&dis));
      } else {
        PaintStandardButton(s, dc, rc);
      }
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefaultProc(s, msg, wp, lp);
  }
}

// ---- Statics ---------------------------------------------------------------------------------
namespace {

// The picture of an SS_BITMAP static: the image resource its text names ("#104"), read once
// per text.
struct StaticPicture : CtrlData {
  // The text for which image was last looked up; it differs from the window's text when the
  // picture must be read again.
  std::u16string from;
  // Null while the text names no picture or the file could not be read.
  QImage image;
};

const QImage& PictureOf(WndState* s) {
  auto* pic = s->Ctrl<StaticPicture>();
  // The text is recorded before the lookup, so a picture that cannot be read is not tried again on
  // every paint, only after the text changes.
  if (pic->from != s->text) {
    pic->from = s->text;
    pic->image = QImage();
    if (s->text.size() > 1 && s->text[0] == u'#') {
      // For "#104" the mark is cut off and "104" read as decimal gives resource 104.
      const UINT id = static_cast<UINT>(std::strtoul(Utf8FromUtf16(s->text.substr(1)).c_str(), nullptr, 10));
      const std::string path = ImageResourcePath(id);
      if (!path.empty()) pic->image = QImage(QString::fromStdString(path));
    }
  }
  return pic->image;
}

// The picture at the top left, or centred with SS_CENTERIMAGE, over the parent's colour.
void PaintPicture(WndState* s, HDC dc, const RECT& rc) {
  // The background comes first, so transparent parts of the picture show the parent's colour, as
  // does the whole area when there is no picture.
  if (HBRUSH br = CtlColor(s, WM_CTLCOLORSTATIC, dc)) FillRect(dc, &rc, br);
  const QImage& img = PictureOf(s);
  if (img.isNull()) return;
  DcPainter dp(dc);
  if (!dp.ok()) return;
  int x = 0, y = 0;
  if (s->style & SS_CENTERIMAGE) {
    // A picture larger than the window gets a negative offset and is cut evenly: 120 pixels wide
    // in a window of 100 starts at x = -10.
    x = (rc.right - rc.left - img.width()) / 2;
    y = (rc.bottom - rc.top - img.height()) / 2;
  }
  dp.p().drawImage(QPoint(x, y), img);
}

}  // namespace

LRESULT StaticProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  const HWND h = s->hwnd;
  switch (msg) {
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (lp) Invalidate(s);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: TextMessage(s, msg, wp, lp); Invalidate(s); return TRUE;
    case WM_ERASEBKGND: return 1;
    // A static that does not notify lets the window beneath it answer for the point.
    case WM_NCHITTEST: return (s->style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONUP:
      if (s->style & SS_NOTIFY) Notify(s, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (s->style & SS_NOTIFY) Notify(s, STN_DBLCLK);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      // The type is a number in the low bits, while SS_NOTIFY and SS_CENTERIMAGE are flags outside
      // them. A type that no branch below takes draws nothing.
      const UINT type = s->style & SS_TYPEMASK;
      if (type == SS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = s->id;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = s->enabled ? 0u : UINT{ODS_DISABLED};
        dis.hwndItem = h;
        dis.hDC = dc;
        dis.rcItem = rc;
        if (WndState* p = State(s->parent)) Dispatch(p, WM_DRAWITEM, s->id, reinterpret_cast<LPARAM>(&dis));
      } else if (type == SS_BITMAP) {
        PaintPicture(s, dc, rc);
      } else if (type == SS_BLACKRECT) {
        FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      } else if (type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT || type == SS_ETCHEDFRAME) {
        // Etched lines only (the parent shows around them): top and bottom edges, left and
        // right edges, or the whole frame.
        const UINT sides = type == SS_ETCHEDHORZ ? (BF_TOP | BF_BOTTOM)
                           : type == SS_ETCHEDVERT ? (BF_LEFT | BF_RIGHT)
                                                   : BF_RECT;
        DrawEdge(dc, &rc, EDGE_ETCHED, sides);
      } else if (type <= SS_RIGHT || type == 0xB /* SS_SIMPLE */ || type == 0xC /* SS_LEFTNOWORDWRAP */) {
        HBRUSH br = CtlColor(s, WM_CTLCOLORSTATIC, dc);
        if (br) FillRect(dc, &rc, br);
        if (s->font) SelectObject(dc, s->font);
        // The two simple types stay on one line; the others wrap at words.
        UINT fmt = DT_EXPANDTABS | ((type == 0xB || type == 0xC) ? DT_SINGLELINE : DT_WORDBREAK);
        if (type == SS_CENTER) fmt |= DT_CENTER;
        if (type == SS_RIGHT) fmt |= DT_RIGHT;
        // DrawText centres vertically only together with DT_SINGLELINE, so this style also turns
        // wrapping off.
        if (s->style & SS_CENTERIMAGE) fmt |= DT_SINGLELINE | DT_VCENTER;
        // Must follow CtlColor, whose handler sets the text colour and would undo the grey.
        if (!s->enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextW(dc, s->text.c_str(), static_cast<int>(s->text.size()), &rc, fmt);
      }
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefaultProc(s, msg, wp, lp);
  }
}

// ---- Edits -----------------------------------------------------------------------------------
namespace {

// The widget holds the current text; s->text serves only when there is no Qt editor. Line ends are
// widened for the multi-line editor, so "a\nb" counts as 4 characters, and WM_GETTEXT and
// WM_GETTEXTLENGTH agree because both come through here.
QString EditText(WndState* s) {
  if (auto* le = qobject_cast<QLineEdit*>(s->widget.data())) return le->text();
  if (auto* te = qobject_cast<QPlainTextEdit*>(s->widget.data())) return te->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
  return QString::fromUtf16(s->text.data(), static_cast<qsizetype>(s->text.size()));
}

// The text set by the program; the widget's own change signal stays quiet (the caller
// notifies as the system's edit does).
void SetEditText(WndState* s, const QString& t) {
  QSignalBlocker quiet(s->widget.data());
  if (auto* le = qobject_cast<QLineEdit*>(s->widget.data())) le->setText(t);
  else if (auto* te = qobject_cast<QPlainTextEdit*>(s->widget.data())) te->setPlainText(QString(t).remove(u'\r'));
  s->text = t.toStdU16String();
}

// Makes a Qt key event and hands it to the widget's own handling through BaseEvent. The event
// lives on the stack for the call alone. A key with empty text moves, deletes or acts as a
// shortcut but inserts nothing; without hooks it is dropped.
void NativeKey(WndState* s, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text) {
  NativeHooks* n = Native(s);
  if (!n) return;
  QKeyEvent e(type, key, mods, text);
  n->BaseEvent(&e);
}

// Guards the mouse cases of EditProc: a program may send a mouse message while Qt is delivering
// some other event or none, and that event must not reach the editor as a mouse one.
bool IsMouse(QEvent* e) {
  if (!e) return false;
  const QEvent::Type t = e->type();
  return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick ||
         t == QEvent::MouseMove;
}

}  // namespace

LRESULT EditProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  const HWND h = s->hwnd;
  switch (msg) {
    case WM_SETTEXT: {
      const auto* t = reinterpret_cast<const WCHAR*>(lp);
      SetEditText(s, t ? QString::fromUtf16(t) : QString());
      // As the system's edit: a single-line edit reports the new text, a multi-line one not.
      if (!(s->style & ES_MULTILINE)) Notify(s, EN_CHANGE);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<WCHAR*>(lp);
      if (!buf || wp == 0) return 0;
      return static_cast<LRESULT>(wcsncpy16(buf, static_cast<size_t>(wp), EditText(s).toStdU16String()));
    }
    case WM_GETTEXTLENGTH: return EditText(s).size();
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (s->widget) s->widget->setFont(QFontOf(s->font));
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE: {
      LRESULT c = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
      // With both styles Enter belongs to the edit as a new line and must not press the dialog's
      // default button.
      if ((s->style & ES_MULTILINE) && (s->style & ES_WANTRETURN)) c |= DLGC_WANTALLKEYS;
      return c;
    }
    case EM_SETSEL:
      if (auto* le = qobject_cast<QLineEdit*>(s->widget.data())) {
        const int a = static_cast<int>(wp), b = static_cast<int>(lp);
        if (a == -1) le->deselect();
        else le->setSelection(a, (b < 0 ? static_cast<int>(le->text().size()) : b) - a);
      }
      return 0;
    case EM_LIMITTEXT:
      // A limit of zero asks for the default, here 30000 characters.
      if (auto* le = qobject_cast<QLineEdit*>(s->widget.data())) le->setMaxLength(wp ? static_cast<int>(wp) : 30000);
      return 0;
    case EM_SETCUEBANNER: {
      auto* le = qobject_cast<QLineEdit*>(s->widget.data());
      if (!le) return FALSE;
      const auto* text = reinterpret_cast<const char16_t*>(lp);
      le->setPlaceholderText(text ? QString::fromUtf16(text) : QString());
      return TRUE;
    }
    case EM_GETCUEBANNER: {
      auto* le = qobject_cast<QLineEdit*>(s->widget.data());
      auto* out = reinterpret_cast<char16_t*>(wp);
      const int cap = static_cast<int>(lp);
      // The capacity counts the closing zero: with cap = 5 the banner "Search" is copied as
      // "Sear", and with cap = 1 only the zero is written.
      if (!le || !out || cap <= 0) return FALSE;
      const QString t = le->placeholderText();
      const int n = std::min(static_cast<int>(t.size()), cap - 1);
      std::copy_n(reinterpret_cast<const char16_t*>(t.utf16()), n, out);
      out[n] = 0;
      return TRUE;
    }
    case EM_SETREADONLY:
      if (auto* le = qobject_cast<QLineEdit*>(s->widget.data())) le->setReadOnly(wp != 0);
      if (auto* te = qobject_cast<QPlainTextEdit*>(s->widget.data())) te->setReadOnly(wp != 0);
      // The style bit follows the widget, so code that reads the window's style sees the same
      // state.
      if (wp) s->style |= ES_READONLY;
      else s->style &= ~ES_READONLY;
      return TRUE;
    case WM_KEYDOWN:
    case WM_KEYUP: {
      // Keys move and delete; the characters come with WM_CHAR, as in the system's edit.
      auto* qe = dynamic_cast<QKeyEvent*>(CurrentQtEvent());
      const QEvent::Type type = msg == WM_KEYDOWN ? QEvent::KeyPress : QEvent::KeyRelease;
      if (qe) {
        const bool ctrlLetter = (qe->modifiers() & Qt::ControlModifier) && qe->key() >= Qt::Key_A && qe->key() <= Qt::Key_Z;
        // Backspace, Tab, Enter and Ctrl with a letter are dropped here because WM_CHAR brings
        // them as control codes; acting on both would delete or paste twice. Escape is left to
        // others.
        if (qe->key() == Qt::Key_Backspace || ctrlLetter || qe->key() == Qt::Key_Tab || qe->key() == Qt::Key_Return ||
            qe->key() == Qt::Key_Enter || qe->key() == Qt::Key_Escape)
          return 0;
        // Passed without its text: a letter would otherwise be inserted here and once more by
        // WM_CHAR.
        NativeKey(s, type, qe->key(), qe->modifiers(), QString());
      } else {
        // A key message that comes without a Qt key event, such as one sent by the program, is
        // translated by this table; keys outside it do nothing, and no modifiers are assumed.
        static const std::pair<UINT, int> kKeys[] = {{VK_LEFT, Qt::Key_Left}, {VK_RIGHT, Qt::Key_Right}, {VK_UP, Qt::Key_Up},
                                                     {VK_DOWN, Qt::Key_Down}, {VK_HOME, Qt::Key_Home}, {VK_END, Qt::Key_End},
                                                     {VK_DELETE, Qt::Key_Delete}};
        for (auto& [vk, key] : kKeys)
          if (vk == wp) NativeKey(s, type, key, Qt::NoModifier, QString());
      }
      return 0;
    }
    case WM_CHAR: {
      const char16_t c = static_cast<char16_t>(wp);
      switch (c) {
        // Ctrl with a letter arrives as the letter's place in the alphabet: A is 1, C 3, V 22, X
        // 24, Z 26. Each is turned back into the shortcut that Qt's editor knows. Control codes
        // without a case fall below 32 and are ignored.
        case 1: NativeKey(s, QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString()); break;
        case 3: NativeKey(s, QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QString()); break;
        case 22: NativeKey(s, QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString()); break;
        case 24: NativeKey(s, QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, QString()); break;
        case 26: NativeKey(s, QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QString()); break;
        case 8: NativeKey(s, QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString()); break;
        case 13:
          // Enter and Tab are text only in a multi-line edit; a single-line one ignores them.
          if (s->style & ES_MULTILINE) NativeKey(s, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
          break;
        case 9:
          if (s->style & ES_MULTILINE) NativeKey(s, QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
          break;
        default:
          // Checked for each typed character; text set with WM_SETTEXT does not pass through here.
          if (c >= 32 && (s->style & ES_NUMBER) && (c < u'0' || c > u'9')) break;  // digits only
          // The character travels as the event's text with no key code, so what is inserted does
          // not depend on the keyboard layout.
          if (c >= 32) NativeKey(s, QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c)));
          break;
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
      if (IsMouse(CurrentQtEvent()))
        if (NativeHooks* n = Native(s)) n->BaseEvent(CurrentQtEvent());
      return 0;
    case WM_SETFOCUS: Notify(s, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: Notify(s, EN_KILLFOCUS); return 0;
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(h, &rc);
      HDC dc = reinterpret_cast<HDC>(wp);
      HBRUSH br = CtlColor(s, WM_CTLCOLOREDIT, dc);
      if (br) FillRect(dc, &rc, br);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      CtlColor(s, WM_CTLCOLOREDIT, dc);  // the parent sets the text colour
      if (s->widget) {
        // The colour that the parent left in the DC is copied to the palette, because Qt draws the
        // text from the palette and not from the DC.
        QPalette pal = s->widget->palette();
        pal.setColor(QPalette::Text, QColorOf(dc->Data()->textColor));
        s->widget->setPalette(pal);
      }
      EndPaint(h, &ps);
      // Qt's editor draws after the palette is set, and only within a real paint event; a WM_PAINT
      // from elsewhere updates the colour alone.
      if (QEvent* e = CurrentQtEvent(); e && e->type() == QEvent::Paint)
        if (NativeHooks* n = Native(s)) n->BaseEvent(e);
      return 0;
    }
    default: return DefaultProc(s, msg, wp, lp);
  }
}

// ---- Dialogs (DefDlgProc) ------------------------------------------------------------------------
LRESULT DialogProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  const HWND h = s->hwnd;
  switch (msg) {
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wp);
      // Sent to the dialog itself, so its own handler can choose the background; unhandled, it
      // ends in DefaultProc with the button face brush.
      auto br = reinterpret_cast<HBRUSH>(SendMessage(h, WM_CTLCOLORDLG, wp, static_cast<LPARAM>(h)));
      if (br) {
        RECT rc;
        GetClientRect(h, &rc);
        FillRect(dc, &rc, br);
      }
      return 1;
    }
    case WM_CLOSE:
      // Closing acts as pressing Cancel and destroys nothing here: the dialog's IDCANCEL handler
      // decides whether it ends. The command is sent even when there is no such button.
      SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), static_cast<LPARAM>(GetDlgItem(h, IDCANCEL)));
      return 0;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE: return 0;
    default: return DefaultProc(s, msg, wp, lp);
  }
}

}  // namespace ui

using namespace ui;

namespace {
// When set, it answers every message box in place of Qt's; when empty, the real box is shown.
ui::SystemBoxHook g_systemBoxHook;
}
void ui::SetSystemBoxHook(SystemBoxHook hook) { g_systemBoxHook = std::move(hook); }

int MessageBoxW(HWND, const WCHAR* text, const WCHAR* caption, UINT type) {
  const std::u16string t = text ? text : u"", c = caption ? caption : u"";
  // Asked before the application is ensured, so a hook works without Qt running and its answer is
  // returned unchanged.
  if (g_systemBoxHook) return g_systemBoxHook(t, c, type);
  if (!EnsureApp()) return 0;
  if (StopRequested()) return IDCANCEL;  // after a stop nobody answers
  // The icon and the buttons are separate fields of type: 0x34 gives 0x30, a warning, and 4,
  // MB_YESNO. Any other icon value shows as information.
  const QMessageBox::Icon icon = (type & 0xF0) == MB_ICONWARNING ? QMessageBox::Warning
                                 : (type & 0xF0) == MB_ICONERROR ? QMessageBox::Critical
                                                                 : QMessageBox::Information;
  // Only MB_YESNO gets two buttons; every other button set is shown as a single OK.
  QMessageBox box(icon, QString::fromStdU16String(c), QString::fromStdU16String(t),
                  (type & 0xF) == MB_YESNO ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok);
  // The value must go back to ResumeBlocked once the box has closed, so that the blocking
  // operation shuts out input again as before.
  const int held = SuspendBlocked();  // a box inside a blocking operation takes input
  RenewStopSignals();
  const int r = box.exec();
  ResumeBlocked(held);
  // A stop may also arrive while the box is open; its result is then not the user's answer and
  // counts as a cancel.
  if (StopRequested()) return IDCANCEL;
  return r == QMessageBox::Yes ? IDYES : r == QMessageBox::No ? IDNO : IDOK;
}

// Converts both strings from code page 1251, a null one as empty, and shows them through the wide
// version, so the hook and the stop checks apply here too.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  const std::u16string t = Utf16FromCp1251(text ? text : ""), c = Utf16FromCp1251(caption ? caption : "");
  return MessageBoxW(owner, t.c_str(), c.c_str(), type);
}

// In Win32 -1 is the error answer, so a loop that continues only while the result is above zero
// ends at once.
BOOL GetMessageW(MSG*, HWND, UINT, UINT) { return -1; }
BOOL TranslateMessage(const MSG*) { return TRUE; }
LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  // DeliverInput works on a copy, so the caller's message stays as it was. A message whose window
  // is gone is dropped.
  MSG m = *msg;
  if (WndState* s = State(m.hwnd)) DeliverInput(s, m);
  return 0;
}
void PostQuitMessage(int code) {
  ui::SetGuiServing(false);  // no loop runs now: other threads' sends give up
  // Only asks Qt's loop to end with this code; the call returns at once and the code after it
  // still runs.
  QCoreApplication::exit(code);
}
