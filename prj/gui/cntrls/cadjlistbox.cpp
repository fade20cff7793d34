// cAdjListBox and cCbList (see cadjlistbox.h). The lines are the owner's records (a wide
// text first); the list box keeps only their addresses. The end of a choice is sent (never
// posted) to the notify window, whose handler may destroy the list inside the call.
#include "prj/gui/cntrls/cadjlistbox.h"

#include "platform/ui/ui_app.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/layout.h"

namespace {
// Number of living cCbList objects: the first one registers the window class, the last one removes
// it.
int g_cbListCount = 0;
const WCHAR kTrickyClass[] = u"Tricky_top_wnd";
}  // namespace

// ---- cAdjListBox --------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(cAdjListBox, CListBox)
  ON_CONTROL_REFLECT(LBN_SELCHANGE, OnSelChange)
  ON_CONTROL_REFLECT(LBN_DBLCLK, OnDblClk)
  ON_WM_KILLFOCUS()
  ON_WM_WINDOWPOSCHANGING()
  ON_WM_DRAWITEM_REFLECT()
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

cAdjListBox::cAdjListBox() = default;

// The lists are members of pages that are globals, built before the theme: the colours and
// brushes are taken from the theme each time the list's window is made or bound.
void cAdjListBox::TakeTheme() {
  clr_LB_bck = Layout.clr_LB_bck;
  clr_LB_txt = Layout.clr_LB_txt;
  clr_Sel_bck = Layout.clr_Sel_bck;
  clr_Sel_txt = Layout.clr_Sel_txt;
  // A list can be given a window more than once, so the brushes of the previous time are released
  // before new ones are made.
  DeleteObject(hBrBck);
  DeleteObject(hBrSel);
  hBrBck = CreateSolidBrush(clr_LB_bck);
  hBrSel = CreateSolidBrush(clr_Sel_bck);
}

// The framework calls this for windows it creates and for windows that are subclassed, so both get
// the theme's colours.
void cAdjListBox::PreSubclassWindow() {
  TakeTheme();
  CListBox::PreSubclassWindow();
}

cAdjListBox::~cAdjListBox() {
  DeleteObject(hBrBck);
  DeleteObject(hBrSel);
}

// Windows created through the class are always children with notifications. A popup is made
// outside and bound with SubclassWindow, as WTD_DayListShow does.
BOOL cAdjListBox::PreCreateWindow(CREATESTRUCTW& cs) {
  cs.style = (cs.style | WS_CHILD | LBS_NOTIFY) & ~WS_POPUP;
  return CListBox::PreCreateWindow(cs);
}

// CreateList and CreatePlain both end here and differ in the record size and in whether marks are
// looked at. The records must outlive the list, since only their addresses are added.
bool cAdjListBox::Open(const void* items, DWORD count, DWORD stride, bool marks, LONG anchorY, DWORD style, RECT rc,
                       CWnd* owner, UINT id) {
  OwnerWnd = NotifyWnd = owner ? owner->m_hWnd : 0;
  // A new list starts without a line: the previous list's line must not be taken for it.
  CurSel = -1;
  CurData = -1;
  PosX = rc.left;
  PosY = rc.top;
  ItemWidth = rc.right - rc.left;
  // MeasureItem adds to this sum while lines are inserted, so it has to start from zero.
  ItemsHeight = 0;
  ItemBase = static_cast<const BYTE*>(items);
  ItemStride = stride;
  if (!CreateEx(0, "LISTBOX", u"", style, rc, owner, id)) return false;
  const BYTE* p = ItemBase;
  for (DWORD i = 0; i < count && m_hWnd; ++i, p += stride) {
    // A record marked -1 gets no line, so line numbers and record numbers can differ from here on;
    // ReportedIndex turns one into the other.
    if (marks && reinterpret_cast<const T_LIST_ITEM*>(p)->Mark == -1) continue;
    SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p));
  }
  if (!m_hWnd) return false;
  // The height is known only after the lines have been added, so sizing and showing come last.
  Update(anchorY);
  ShowWindow(SW_SHOWNORMAL);
  SetFocus();
  return true;
}

bool cAdjListBox::CreateList(T_LIST_ITEM* items, DWORD count, LONG, LONG anchorY, DWORD style, RECT rc, CWnd* owner,
                             UINT id) {
  return Open(items, count, sizeof(T_LIST_ITEM), true, anchorY, style, rc, owner, id);
}

bool cAdjListBox::CreatePlain(void* items, DWORD count, LONG, LONG anchorY, DWORD style, RECT rc, CWnd* owner,
                              UINT id) {
  return Open(items, count, ADJ_ITEM_PLAIN_SIZE, false, anchorY, style, rc, owner, id);
}

// Here the owner and the window that hears of the choice are separate. The list starts without
// records; cCbList::Show supplies them and their base address.
bool cAdjListBox::CreateInPopup(RECT rc, CWnd* ownerWnd, CWnd* notifyWnd, UINT id) {
  OwnerWnd = ownerWnd ? ownerWnd->m_hWnd : GetDesktopWindow();
  NotifyWnd = notifyWnd ? notifyWnd->m_hWnd : 0;
  CurSel = -1;
  CurData = -1;
  PosX = rc.left;
  PosY = rc.top;
  ItemWidth = rc.right - rc.left;
  ItemsHeight = 0;
  ItemBase = nullptr;
  ItemStride = ADJ_ITEM_CB_SIZE;
  // Owner-drawn without strings: the lines are the records, measured as they are added.
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_COMBOBOX | LBS_WANTKEYBOARDINPUT | LBS_NOTIFY |
                      LBS_OWNERDRAWVARIABLE;
  return CreateEx(0, "LISTBOX", u"", style, rc, ownerWnd, id) != FALSE;
}

// Only the height sums are reset; the lines stay until ResetContent.
void cAdjListBox::Clear() {
  WndHeight = 0;
  ItemsHeight = 0;
}

void cAdjListBox::Update(LONG anchorY) {
  if (!m_hWnd) return;
  if (Type == AdjListBox_TYPE_POPUP) {
    const int n = GetCount();
    const int h = n > 0 ? GetItemHeight(0) : 0;
    // A popup takes its height from the first line and adds half a line: three lines of 20 give
    // 70. The other types use the sum collected by MeasureItem.
    ItemsHeight = n * h + h / 2;
  }
  RECT cr{};
  GetClientRect(&cr);
  RECT r{0, 0, cr.right, ItemsHeight};
  AdjustWindowRectEx(&r, GetStyle(), FALSE, GetExStyle());
  WndWidth = r.right - r.left;
  WndHeight = r.bottom - r.top;
  if (Type != AdjListBox_TYPE_POPUP) {
    RECT oc{};
    ::GetClientRect(OwnerWnd, &oc);
    // A child list that would pass the lower edge of its owner is put above anchorY instead. At
    // PosY 300 with height 120 in an owner 400 high, an anchorY of 280 moves its top to 160.
    if (PosY + WndHeight > oc.bottom) SetWindowPos(nullptr, PosX, anchorY - WndHeight, WndWidth, WndHeight, SWP_NOZORDER);
    else SetWindowPos(nullptr, 0, 0, WndWidth, WndHeight, SWP_NOMOVE | SWP_NOZORDER);
    BringWindowToTop();
    return;
  }
  RECT o{};
  ::GetWindowRect(OwnerWnd, &o);
  const LONG oh = o.bottom - o.top;
  // For a popup, PosY comes in as the middle of the list, in screen coordinates. With an owner
  // from 100 to 500, a PosY of 480 and a height of 100, the top would be 430; the bottom limit of
  // 495 moves it to 395. A list too tall for the owner is cut to the owner's height less 10.
  if (WndHeight > oh - 10) {
    WndHeight = oh - 10;
    PosY = o.top + 5;
  } else {
    PosY -= WndHeight / 2;
    // A list that fits stays inside its owner, 5 pixels from its edges.
    if (PosY + WndHeight > o.bottom - 5) PosY = o.bottom - 5 - WndHeight;
    if (PosY < o.top + 5) PosY = o.top + 5;
  }
  SetWindowPos(nullptr, PosX, PosY, WndWidth, WndHeight, SWP_NOZORDER);
}

LONG cAdjListBox::ReportedIndex(LONG line) const {
  if (line < 0) return -1;
  if (!ItemBase || !m_hWnd) return line;
  const auto data = static_cast<std::uintptr_t>(::SendMessage(m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(line), 0));
  if (data < reinterpret_cast<std::uintptr_t>(ItemBase)) return line;
  return static_cast<LONG>((data - reinterpret_cast<std::uintptr_t>(ItemBase)) / ItemStride);
}

// The key is 13 for a taken line and 27 for a list that is given up. The index is worked out
// before sending, while the list still exists. With no message set nothing is sent.
void cAdjListBox::Notify(WPARAM key, LONG line) {
  if (!NotifyMsg) return;
  const LONG index = key == 27 && line == -1 ? -1 : ReportedIndex(line);
  ::SendMessage(NotifyWnd, NotifyMsg, key, static_cast<LPARAM>(index));
}

// Messages are seen here before the list box gets them, and TRUE keeps them from it. Branches that
// destroy the window or call out return at once, without touching the object again.
BOOL cAdjListBox::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->hwnd != m_hWnd) return CListBox::PreTranslateMessage(pMsg);
  const UINT vk = static_cast<UINT>(pMsg->wParam);
  switch (pMsg->message) {
    case WM_KEYDOWN:
      LOG_MSSG("cAdjListBoxю  WM_KEYUP: %i   %i", vk, vk);
      if (vk == VK_TAB) {
        LOG_MSSG("WM_KEYDOWN return");
        return TRUE;
      }
      if (vk == VK_RETURN) {
        // A set OnChoose takes the place of the message to the notify window and gets the item
        // data of the selected line; with nothing selected it is not called.
        if (OnChoose) {
          const int sel = GetCurSel();
          if (sel >= 0) OnChoose(GetItemDataPtr(sel));
        } else {
          Notify(13, CurSel);
        }
        return TRUE;
      }
      if (vk == VK_ESCAPE) {
        if (Type == AdjListBox_TYPE_POPUP) DestroyWindow();
        else Notify(27, -1);
        return TRUE;
      }
      return CListBox::PreTranslateMessage(pMsg);
    case WM_KEYUP:
      LOG_MSSG("cAdjListBoxю  WM_KEYUP: %i   %i", vk, vk);
      // The releases of the keys taken above are held back too.
      if (vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE) return TRUE;
      return CListBox::PreTranslateMessage(pMsg);
    case WM_LBUTTONUP:
      // A single click takes the line in a child list only. The selection is read afresh here,
      // because the list box does not get this message.
      if (Type == AdjListBox_TYPE_POPUP) return CListBox::PreTranslateMessage(pMsg);
      CurSel = GetCurSel();
      CurData = CurSel >= 0 ? static_cast<LONG_PTR>(GetItemData(CurSel)) : -1;
      Notify(13, CurSel);
      return TRUE;
    case WM_LBUTTONDBLCLK:
      // Popups take a line on a double click. As the message stops here, the list box sends no
      // notification for it and OnChoose is not called a second time through OnDblClk.
      if (Type != AdjListBox_TYPE_POPUP) return CListBox::PreTranslateMessage(pMsg);
      if (OnChoose) {
        const int sel = GetCurSel();
        if (sel >= 0) OnChoose(GetItemDataPtr(sel));
      }
      return TRUE;
    default: return CListBox::PreTranslateMessage(pMsg);
  }
}

void cAdjListBox::OnSelChange() { CurSel = GetCurSel(); }

void cAdjListBox::OnDblClk() {
  if (Type == AdjListBox_TYPE_POPUP) {
    const int sel = GetCurSel();
    if (OnChoose && sel >= 0) OnChoose(GetItemDataPtr(sel));
    return;
  }
  Notify(13, CurSel);
}

void cAdjListBox::OnKillFocus(CWnd* pNewWnd) {
  Default();
  // With no new window the focus has left the program and the list stays open. Otherwise a popup
  // closes, while a child reports 27 with its current line, where Escape reports -1.
  if (!pNewWnd || !m_hWnd) return;
  if (Type == AdjListBox_TYPE_POPUP) DestroyWindow();
  else Notify(27, CurSel);
}

HBRUSH cAdjListBox::CtlColor(HDC dc, UINT) {
  if (Type != AdjListBox_TYPE_POPUP) return nullptr;  // the parent's colours
  SetBkColor(dc, clr_LB_bck);
  return hBrBck;
}

// In a list with variable line heights the system asks once for every added line, so ItemsHeight
// becomes their total. A text height of 16 gives lines of 24, and five lines give 120.
void cAdjListBox::MeasureItem(MEASUREITEMSTRUCT* mis) {
  HDC dc = ::GetDC(0);
  HGDIOBJ old = SelectObject(dc, Font);
  RECT r{0, 0, ItemWidth, 0};
  DrawTextW(dc, u"Yy", 2, &r, DT_CALCRECT | DT_WORDBREAK);
  SelectObject(dc, old);
  ::ReleaseDC(0, dc);
  mis->itemHeight = static_cast<UINT>(r.bottom - r.top + 8);
  mis->itemWidth = static_cast<UINT>(ItemWidth);
  ItemsHeight += static_cast<LONG>(mis->itemHeight);
}

void cAdjListBox::DrawItem(DRAWITEMSTRUCT* dis) { DrawListItem(dis); }

void cAdjListBox::DrawListItem(DRAWITEMSTRUCT* dis) {
  HDC dc = dis->hDC;
  const bool sel = (dis->itemState & ODS_SELECTED) != 0;
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, sel ? hBrSel : hBrBck);
  SetBkMode(dc, TRANSPARENT);
  const RECT& rc = dis->rcItem;
  Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
  // The item data is the address of a record that begins with its zero-terminated text. An empty
  // list or a line without data gets only the background.
  if (dis->itemID != static_cast<UINT>(-1) && dis->itemData) {
    HGDIOBJ oldFont = SelectObject(dc, Font);
    SetTextColor(dc, sel ? clr_Sel_txt : clr_LB_txt);
    RECT r = rc;
    r.left += 5;
    DrawTextW(dc, reinterpret_cast<const WCHAR*>(dis->itemData), -1, &r,
              DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL | DT_VCENTER);
    SelectObject(dc, oldFont);
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

// ---- cCbList ----------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(cCbList, CWnd)
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

cCbList::cCbList() {
  if (g_cbListCount++ == 0) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = 0x3;  // CS_VREDRAW | CS_HREDRAW
    wc.lpfnWndProc = &DefWindowProcW;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = kTrickyClass;
    RegisterClassExW(&wc);
  }
}

cCbList::~cCbList() {
  // The window goes first, because a class cannot be unregistered while a window of it exists.
  DestroyWindow();
  if (--g_cbListCount == 0) UnregisterClassW(kTrickyClass, AfxGetInstanceHandle());
}

// The four edges are the anchor's on the screen. The window is made below it, hidden at once, and
// filled later by Show.
bool cCbList::CreatePopup(LONG left, LONG top, LONG right, LONG bottom, CWnd* anchor, UINT id) {
  const DWORD style = WS_POPUP | WS_VISIBLE | WS_BORDER;
  RECT r{left, top, right, bottom};
  AdjustWindowRectEx(&r, style, FALSE, WS_EX_TOPMOST);
  X = r.left;
  Width = r.right - r.left;
  AnchorTop = top;
  AnchorBottom = bottom;
  Anchor = anchor;
  HWND h = CreateWindowExW(WS_EX_TOPMOST, kTrickyClass, nullptr, style, X, bottom, Width, bottom - top, 0, 0,
                           AfxGetInstanceHandle(), nullptr);
  if (!h) return false;
  SubclassWindow(h);
  ShowWindow(SW_HIDE);
  if (!List.CreateInPopup(RECT{0, 0, right - left, bottom - top}, this, anchor, id)) return false;
  List.NotifyMsg = WM_APP + 1;
  ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  Borders = 2 * GetSystemMetrics(SM_CYBORDER);
  return true;
}

void cCbList::Show(const void* items, DWORD count, LONG current) {
  if (!List.m_hWnd) return;
  // The sum must be zero before the new lines are measured, or the old height would be added to
  // theirs.
  List.Clear();
  List.ResetContent();
  // The anchor may have moved or changed its width since the last time, so its place is read
  // again.
  if (Anchor) {
    RECT a{};
    Anchor->GetWindowRect(&a);
    X = a.left;
    Width = a.right - a.left;
    AnchorTop = a.top;
    AnchorBottom = a.bottom;
  }
  List.ItemBase = static_cast<const BYTE*>(items);
  List.ItemStride = ADJ_ITEM_CB_SIZE;
  const BYTE* p = static_cast<const BYTE*>(items);
  for (DWORD i = 0; p && i < count; ++i, p += ADJ_ITEM_CB_SIZE) List.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p));
  LONG h = List.ItemsHeight;
  const LONG S = ScreenHeight, B = AnchorBottom, T = AnchorTop;
  LONG y = B;
  // The list opens below the anchor if it fits, else above. On a screen 1080 high, with the anchor
  // from 970 to 1000 and a height of 200, it starts at 770. If it fits neither way and there is at
  // least as much room below, it is cut to that room.
  if (S < B + h) {
    if (T >= h) {
      y = T - h;
    } else if (S - B < T) {
      y = 0;
    } else {
      y = B;
      h = S - B;
    }
  }
  Y = y;
  // The borders are added so that the inside keeps the full height h; the window appears without
  // being activated.
  SetWindowPos(nullptr, X, y, Width, h + Borders, SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  List.SetWindowPos(nullptr, 0, 0, List.ItemWidth, h, SWP_NOMOVE | SWP_NOZORDER);
  if (current != -1) List.SetCurSel(current);
}

void cCbList::SetCurSel(LONG index) { List.SetCurSel(index); }
void cCbList::Clear() { List.Clear(); }

void cCbList::MoveBy(LONG dx, LONG dy) {
  X += dx;
  AnchorTop += dy;
  AnchorBottom += dy;
  // A hidden window only has its stored place shifted; Y is worked out again by the next Show.
  if (IsWindowVisible()) {
    Y += dy;
    SetWindowPos(nullptr, X, Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void cCbList::OnSetFocus(CWnd*) {
  Default();
  // The frame has no use for the keyboard itself, so the focus is handed on to the list inside.
  if (List.m_hWnd) List.SetFocus();
}

void cCbList::OnKillFocus(CWnd* pNewWnd) {
  if (!pNewWnd) return;
  Default();
  // The focus passing from the frame to its own list is no reason to hide.
  if (pNewWnd->m_hWnd != List.m_hWnd) ShowWindow(SW_HIDE);
}

void cCbList::OnDestroy() {
  Default();
  if (List.m_hWnd) List.DestroyWindow();
}
