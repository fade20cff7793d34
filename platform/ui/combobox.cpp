// The combo box window class ("ComboBox"): a selection field (an edit child for
// CBS_DROPDOWN, so typing is Qt's line edit) with a drop-down button, and a drop-down list
// ("ComboLBox", a non-activating top-level list box) that opens under the control when the
// button part is clicked and closes when a line is taken or the control loses the focus.
// The window is as high as its selection field plus the frame; the template's height is the
// height of the open list. CBN_* notifications go to the parent.
#include "platform/ui/listctrls.h"
#include "platform/ui/ui_internal.h"

namespace ui {

// What one combo box keeps beside its window state. `edit` stays 0 for CBS_DROPDOWNLIST, where the
// text lives in the window state, so code must test it before use. `list` becomes 0 again during
// WM_DESTROY.
struct ComboData : CtrlData {
  HWND edit = 0;
  HWND list = 0;
  int itemHeight = 0;     // selection field; 0 = from the font
  int dropHeight = 0;     // the height the control was created with
  int droppedWidth = 0;   // CB_SETDROPPEDWIDTH: the open list's least width; 0 = the control's
  bool init = false;
  bool dropped = false;
  bool fieldByList = false;  // the box puts a list line in its edit field: no CBN_EDITCHANGE
};

namespace {

constexpr int kFrame = 3;
constexpr int kButton = 17;
constexpr UINT kEditId = 1001;

ComboData* CB(WndState* s) { return s->Ctrl<ComboData>(); }
// The type is a two-bit number, not a set of flags: CBS_DROPDOWNLIST is 0x3 and contains the bits
// of the other two. Any other value, 0 included, gets an edit child.
bool HasEdit(const WndState* s) { return (s->style & 0x3) != CBS_DROPDOWNLIST; }
int FieldHeight(WndState* s, ComboData* d) {
  return d->itemHeight > 0 ? d->itemHeight : QFontMetrics(QFontOf(s->font)).height() + 2;
}

// The field and the button share the space inside the frame. A control 120 wide has its field from
// 3 to 100 and its button from 100 to 117.
RECT ItemRect(WndState* s) { return RECT{kFrame, kFrame, s->Width() - kFrame - kButton, s->Height() - kFrame}; }
RECT ButtonRect(WndState* s) { return RECT{s->Width() - kFrame - kButton, kFrame, s->Width() - kFrame, s->Height() - kFrame}; }

void PlaceEdit(WndState* s, ComboData* d) {
  if (!d->edit) return;
  const RECT r = ItemRect(s);
  SetWindowPos(d->edit, 0, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window follows its selection field; the edit field is placed again only on a resize.
void FitHeight(WndState* s, ComboData* d) {
  // An item height of 18 gives a window 24 high. The comparison spares a resize, and the WM_SIZE
  // that comes with it, when the height already fits.
  const int h = FieldHeight(s, d) + 2 * kFrame;
  if (h != s->Height()) SetWindowPos(s->hwnd, 0, 0, 0, s->Width(), h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetFieldText(WndState* s, ComboData* d, const std::u16string& t) {
  if (d->edit) {
    // The edit's EN_CHANGE that arrives while the text is being set finds this flag and is not
    // passed on as typing by the user.
    d->fieldByList = true;
    SetWindowTextW(d->edit, t.c_str());
    d->fieldByList = false;
  } else {
    s->text = t;
  }
  InvalidateRect(s->hwnd, nullptr, TRUE);
}

std::u16string ListText(ComboData* d, int i) {
  // A failed length query is negative and gives an empty text. The buffer has room for the
  // terminator that LB_GETTEXT writes, and the resize below cuts it off again.
  const int n = static_cast<int>(SendMessage(d->list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
  if (n < 0) return {};
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  SendMessage(d->list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()));
  t.resize(static_cast<size_t>(n));
  return t;
}

void Init(WndState* s, ComboData* d) {
  if (d->init) return;
  // Set before the children are created, because the messages their creation sends to this window
  // would otherwise start Init a second time.
  d->init = true;
  const HWND h = s->hwnd;
  // Must be read before FitHeight shrinks the window to its field; Drop later uses it as the limit
  // for the open list.
  d->dropHeight = s->Height();
  if (HasEdit(s)) {
    const RECT r = ItemRect(s);
    d->edit = CreateCore(0, "Edit", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, r, h, kEditId, nullptr);
  }
  if (WndState* again = State(h)) {
    FitHeight(again, d);
    PlaceEdit(again, d);
  }
  d->list = CreateCore(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST, "ComboLBox", u"",
                       WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, RECT{0, 0, s->Width(), 100}, h, 1000, nullptr);
  // Makes the combo box the receiver of the list's notifications, which its WM_COMMAND branch
  // waits for.
  if (d->list) SetListBoxNotify(d->list, h);
}

// Closes the open list: a line taken (click, Enter) ends the selection with CBN_SELENDOK,
// anything else (Esc, the button again, the focus elsewhere) with CBN_SELENDCANCEL.
void Close(WndState* s, ComboData* d, bool take) {
  // The flag goes down before the list is hidden and the parent is told, so a nested call, for
  // instance from a loss of focus, returns here and the parent hears of one closing only. The
  // parent gets CBN_SELCHANGE (only when a line is taken), then CBN_SELENDOK or CBN_SELENDCANCEL,
  // then CBN_CLOSEUP.
  if (!d->dropped) return;
  d->dropped = false;
  // The parent's handlers may destroy the combo box, after which `s` and `d` are gone. The copied
  // handle lets State tell whether it still exists before the next notification.
  const HWND h = s->hwnd;
  ShowWindow(d->list, SW_HIDE);
  if (take) {
    const int i = static_cast<int>(SendMessage(d->list, LB_GETCURSEL, 0, 0));
    if (i >= 0) SetFieldText(s, d, ListText(d, i));
    CommandParent(s, CBN_SELCHANGE);
  }
  if (State(h)) CommandParent(s, take ? CBN_SELENDOK : CBN_SELENDCANCEL);
  if (State(h)) CommandParent(s, CBN_CLOSEUP);
}

void Drop(WndState* s, ComboData* d) {
  if (d->dropped || !d->list) return;
  const HWND h = s->hwnd;
  // Sent before the lines are counted, so a parent that fills the list in its handler gets a list
  // of the right height.
  CommandParent(s, CBN_DROPDOWN);
  if (!State(h)) return;
  RECT wr;
  GetWindowRect(h, &wr);
  const int n = static_cast<int>(SendMessage(d->list, LB_GETCOUNT, 0, 0));
  const int ih = static_cast<int>(SendMessage(d->list, LB_GETITEMHEIGHT, 0, 0));
  // The height wanted is the lines plus 2 pixels: 5 lines of 16 want 82, and an empty list still
  // opens one line high. With a created height of 200 and a window height of 24 there is room for
  // 176, so 20 lines (322) are cut to 176 and scroll. The room is at least one line, even if the
  // control was created no higher than its field.
  const int want = std::max(n, 1) * ih + 2;
  const int room = std::max(d->dropHeight - s->Height(), ih + 2);
  const int lh = std::min(want, room);
  // Without room below the combo within the work area the list opens above it.
  RECT work{};
  int top = wr.bottom;
  // With a work area ending at 1040 and a combo box from 976 to 1000, a list 82 high would reach
  // 1082, so it opens at 894. If it fits neither below nor above, it stays below.
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) && wr.bottom + lh > work.bottom && wr.top - lh >= work.top)
    top = wr.top - lh;
  const int lw = std::max(static_cast<int>(wr.right - wr.left), d->droppedWidth);
  SetWindowPos(d->list, HWND_TOPMOST, wr.left, top, lw, lh, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  d->dropped = true;
  // The focus has to be in the combo box, since losing it is what closes the list when the user
  // clicks elsewhere.
  if (GetFocus() != d->edit && GetFocus() != h) SetFocus(d->edit ? d->edit : h);
}

void Paint(WndState* s, ComboData* d, HDC dc) {
  RECT all{0, 0, s->Width(), s->Height()};
  // The parent may supply the background brush; without one the window colour is used.
  HBRUSH br = ParentCtlColor(s, HasEdit(s) ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX, dc);
  FillRect(dc, &all, br ? br : GetSysColorBrush(COLOR_WINDOW));
  HPEN frame = CreatePen(PS_SOLID, 1, RGB(0x7A, 0x7A, 0x7A));
  HGDIOBJ oldPen = SelectObject(dc, frame);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 0, 0, s->Width(), s->Height());
  // The old objects go back first, because a pen must not be deleted while it is selected into a
  // device context.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(frame);
  const RECT b = ButtonRect(s);
  DcPainter dp(dc);
  if (dp.ok()) {
    QPainter& p = dp.p();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
    const QPointF c((b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0);
    p.drawLine(c + QPointF(-4, -2), c + QPointF(0, 2));
    p.drawLine(c + QPointF(0, 2), c + QPointF(4, -2));
  }
  // With an edit child the text is painted by that child; only the drop-down list type draws it
  // here.
  if (!d->edit) {
    RECT r = ItemRect(s);
    r.left += 2;
    SelectObject(dc, s->font ? s->font : DefaultGuiFont());
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, s->text.c_str(), static_cast<int>(s->text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
}

}  // namespace

BOOL GetComboBoxInfoCore(WndState* s, COMBOBOXINFO* info) {
  if (!info) return FALSE;
  ComboData* d = CB(s);
  // The list must exist before its handle is given out. Without an edit child the combo box itself
  // is reported as the item window.
  Init(s, d);
  info->rcItem = ItemRect(s);
  info->rcButton = ButtonRect(s);
  info->stateButton = 0;
  info->hwndCombo = s->hwnd;
  info->hwndItem = d->edit ? d->edit : s->hwnd;
  info->hwndList = d->list;
  return TRUE;
}

LRESULT ComboBoxProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  const HWND h = s->hwnd;
  ComboData* d = CB(s);
  if (msg == WM_CREATE) {
    Init(s, d);
    return 0;
  }
  // A message can arrive before WM_CREATE, so the first one that needs the children creates them.
  // WM_NCCALCSIZE is left out and does not trigger it.
  if (!d->init && msg != WM_NCCALCSIZE) Init(s, d);
  if (!State(h)) return 0;
  // Passes wParam and lParam on unchanged, so it suits only messages whose parameters mean the
  // same for both controls. Without a list the answer is CB_ERR.
  auto toList = [&](UINT m) { return d->list ? SendMessage(d->list, m, wp, lp) : CB_ERR; };
  switch (msg) {
    case CB_ADDSTRING: return toList(LB_ADDSTRING);
    case CB_INSERTSTRING: return toList(LB_INSERTSTRING);
    case CB_DELETESTRING: return toList(LB_DELETESTRING);
    case CB_RESETCONTENT: toList(LB_RESETCONTENT); SetFieldText(s, d, u""); return 0;
    case CB_GETCOUNT: return toList(LB_GETCOUNT);
    case CB_GETCURSEL: return toList(LB_GETCURSEL);
    case CB_GETLBTEXT: return toList(LB_GETTEXT);
    case CB_GETLBTEXTLEN: return toList(LB_GETTEXTLEN);
    case CB_GETITEMDATA: return toList(LB_GETITEMDATA);
    case CB_SETITEMDATA: return toList(LB_SETITEMDATA);
    case CB_SETCURSEL: {
      const LRESULT r = toList(LB_SETCURSEL);
      // An index the list refuses, or -1 to clear the selection, empties the field. This branch
      // sends the parent no CBN_SELCHANGE; that is kept for a line taken from the open list.
      SetFieldText(s, d, r >= 0 ? ListText(d, static_cast<int>(r)) : std::u16string());
      return r;
    }
    case CB_SETITEMHEIGHT:
      // Index -1 means the selection field, whose height also sets the window's. Any other index
      // sets the one height shared by the list's lines.
      if (static_cast<int>(wp) == -1) {
        d->itemHeight = static_cast<int>(lp);
        FitHeight(s, d);
        return 0;
      }
      return d->list ? SendMessage(d->list, LB_SETITEMHEIGHT, 0, lp) : CB_ERR;
    case CB_GETITEMHEIGHT:
      if (static_cast<int>(wp) == -1) return FieldHeight(s, d);
      return d->list ? SendMessage(d->list, LB_GETITEMHEIGHT, 0, 0) : CB_ERR;
    case CB_SHOWDROPDOWN:
      if (wp) Drop(s, d);
      else Close(s, d, false);
      return TRUE;
    case CB_GETDROPPEDSTATE: return d->dropped ? TRUE : FALSE;
    // The open list is at least as wide as the control, and at least the width set here.
    case CB_SETDROPPEDWIDTH:
      if (static_cast<int>(wp) < 0) return CB_ERR;
      d->droppedWidth = static_cast<int>(wp);
      // A width of 50 set on a control 120 wide is remembered, but the answer and the list's width
      // are 120.
      return std::max(d->droppedWidth, s->Width());
    case CB_GETDROPPEDWIDTH: return std::max(d->droppedWidth, s->Width());
    // LOWORD and HIWORD of lParam: first and end character of the edit field's selection
    // (-1 as the first: none, -1 as the end: to the text's end); the caret goes to the end.
    case CB_SETEDITSEL:
      if (!d->edit) return CB_ERR;
      // The cast to SHORT turns 0xFFFF back into -1, so that the special values reach the edit as
      // negative numbers and not as 65535.
      SendMessage(d->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lp))),
                  static_cast<LPARAM>(static_cast<SHORT>(HIWORD(lp))));
      return TRUE;
    // Without an edit field there is nothing to limit, and the message still counts as done.
    case CB_LIMITTEXT: return d->edit ? SendMessage(d->edit, EM_LIMITTEXT, wp, 0) : TRUE;
    case CB_SETCUEBANNER: return d->edit ? SendMessage(d->edit, EM_SETCUEBANNER, 0, lp) : FALSE;
    case CB_GETCUEBANNER: return d->edit ? SendMessage(d->edit, EM_GETCUEBANNER, wp, lp) : FALSE;
    case CB_GETCOMBOBOXINFO: return GetComboBoxInfoCore(s, reinterpret_cast<COMBOBOXINFO*>(lp));
    case WM_SETTEXT:
      // Unlike SetFieldText this leaves `fieldByList` down, so an EN_CHANGE from the edit reaches
      // the parent as CBN_EDITCHANGE.
      if (d->edit) return SendMessage(d->edit, WM_SETTEXT, wp, lp);
      return DefaultProc(s, msg, wp, lp);
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      if (d->edit) return SendMessage(d->edit, msg, wp, lp);
      return DefaultProc(s, msg, wp, lp);
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (d->edit) SendMessage(d->edit, WM_SETFONT, wp, lp);
      if (d->list) SendMessage(d->list, WM_SETFONT, wp, 0);
      // When no item height was set, the field's height comes from the font, so a new font can
      // change the window's height.
      if (State(h)) FitHeight(s, d);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    // Second half of FitHeight: the resize made there comes back here and moves the edit field.
    case WM_SIZE: PlaceEdit(s, d); return 0;
    case WM_COMMAND: {
      // The edit field's and the drop-down's notifications become the combo box's.
      const HWND from = static_cast<HWND>(lp);
      const WORD code = HIWORD(wp);
      if (from == d->edit) {
        if (code == EN_CHANGE && !d->fieldByList) CommandParent(s, CBN_EDITCHANGE);
        if (code == EN_SETFOCUS) CommandParent(s, CBN_SETFOCUS);
        if (code == EN_KILLFOCUS) {
          // The list closes first, so the parent hears CBN_SELENDCANCEL and CBN_CLOSEUP before
          // CBN_KILLFOCUS.
          Close(s, d, false);
          if (State(h)) CommandParent(s, CBN_KILLFOCUS);
        }
      } else if (from == d->list && code == LBN_SELCHANGE && d->dropped) {
        // A selection change counts as taking a line only while the list is open.
        Close(s, d, true);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // No hit test is needed: any click that reaches the combo box itself toggles the list, while
      // clicks on the edit field go to that child.
      if (d->dropped) Close(s, d, false);
      else Drop(s, d);
      return 0;
    case WM_KEYDOWN:
      // Does nothing when the list is closed, since Close returns at once.
      if (wp == VK_ESCAPE || wp == VK_RETURN) Close(s, d, wp == VK_RETURN);
      if (wp == VK_DOWN && d->list) {
        const int i = static_cast<int>(SendMessage(d->list, LB_GETCURSEL, 0, 0));
        const int n = static_cast<int>(SendMessage(d->list, LB_GETCOUNT, 0, 0));
        if (i + 1 < n) SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(i + 1), 0);
      }
      return 0;
    case WM_SETFOCUS:
      // With an edit child the focus moves on, and CBN_SETFOCUS is sent when the child's
      // EN_SETFOCUS arrives, so it is not sent here as well.
      if (d->edit) SetFocus(d->edit);
      else CommandParent(s, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (!d->edit) {
        Close(s, d, false);
        if (State(h)) CommandParent(s, CBN_KILLFOCUS);
      }
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    // Paint fills the whole area, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Paint(s, d, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_DESTROY:
      if (d->list) {
        const HWND list = d->list;
        // The list is a popup and not a child, so it is destroyed here. Its handle is cleared
        // first, so messages that arrive meanwhile find no list.
        d->list = 0;
        DestroyWindow(list);
      }
      return 0;
    default: return DefaultProc(s, msg, wp, lp);
  }
}

}  // namespace ui

using namespace ui;

BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info) {
  WndState* s = State(combo);
  // Without the check of the kind, another control's data would be read as ComboData.
  if (!s || s->kind != ClassKind::ComboBox) return FALSE;
  return GetComboBoxInfoCore(s, info);
}

// ---- CComboBox -----------------------------------------------------------------------------------
BOOL CComboBox::Create(DWORD style, const RECT& rc, CWnd* parent, UINT id) {
  return CreateEx(0, "ComboBox", u"", style | WS_CHILD, rc, parent, id);
}
int CComboBox::AddString(const WCHAR* text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
int CComboBox::InsertString(int index, const WCHAR* text) {
  return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
}
int CComboBox::DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index, 0)); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT, 0, 0); }
int CComboBox::GetCount() const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETCOUNT, 0, 0)); }
int CComboBox::GetCurSel() const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETCURSEL, 0, 0)); }
int CComboBox::SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index), 0)); }
int CComboBox::GetLBText(int index, WCHAR* buf) const {
  return static_cast<int>(::SendMessage(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf)));
}
std::u16string CComboBox::GetLBText(int index) const {
  return ui::ItemText(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, index);
}
int CComboBox::GetLBTextLen(int index) const {
  return static_cast<int>(::SendMessage(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
}
DWORD_PTR CComboBox::GetItemData(int index) const {
  return static_cast<DWORD_PTR>(::SendMessage(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
  return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
int CComboBox::SetItemHeight(int index, UINT height) {
  return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), static_cast<LPARAM>(height)));
}
int CComboBox::GetItemHeight(int index) const {
  return static_cast<int>(::SendMessage(m_hWnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(index), 0));
}
BOOL CComboBox::SetEditSel(int start, int end) {
  // The casts to WORD carry -1 as 0xFFFF, which the CB_SETEDITSEL branch turns back into -1.
  return SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(static_cast<WORD>(start), static_cast<WORD>(end))) != CB_ERR;
}
void CComboBox::ShowDropDown(BOOL show) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show), 0); }
int CComboBox::SetDroppedWidth(UINT width) { return static_cast<int>(SendMessage(CB_SETDROPPEDWIDTH, width, 0)); }
int CComboBox::GetDroppedWidth() const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETDROPPEDWIDTH, 0, 0)); }
BOOL CComboBox::GetDroppedState() const { return static_cast<BOOL>(::SendMessage(m_hWnd, CB_GETDROPPEDSTATE, 0, 0)); }
BOOL CComboBox::GetComboBoxInfo(COMBOBOXINFO* info) const { return ::GetComboBoxInfo(m_hWnd, info); }
BOOL CComboBox::LimitText(int max) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(max), 0)); }
