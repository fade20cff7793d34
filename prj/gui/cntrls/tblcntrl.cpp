// cTblCntrl, CopyToClipboard and CellDigits (see tblcntrl.h).
#include "prj/gui/cntrls/tblcntrl.h"

#include <cstring>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/ui_app.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"

namespace {
constexpr int kCopyMax = 100;     // characters of a cell the copy reads
constexpr DWORD kMarkMs = 1500;   // how long the copied cell stays marked
WCHAR g_copyText[kCopyMax + 1];   // lives as long as the process
}  // namespace

std::u16string CellDigits(const std::u16string& text) {
  const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  const auto last = std::find_if(text.rbegin(), text.rend(), isDigit);
  if (last == text.rend()) return {};
  const auto first = std::find_if(text.begin(), text.end(), isDigit);
  return std::u16string(first, last.base());
}

bool CopyToClipboard(const WCHAR* text, int len) {
  if (!text) text = u"";
  const size_t n = len > 0 ? static_cast<size_t>(len) : wcslen16(text);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (n + 1) * sizeof(WCHAR));
  if (!mem) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Не удалось выделить память", nullptr);
    return false;
  }
  auto* dst = static_cast<WCHAR*>(GlobalLock(mem));
  std::memcpy(dst, text, n * sizeof(WCHAR));
  dst[n] = 0;
  GlobalUnlock(mem);
  if (!OpenClipboard(0)) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Не удалось открыть буфер обмена", nullptr);
    GlobalFree(mem);
    return false;
  }
  EmptyClipboard();
  // The hand-over can fail too: then nothing was copied and the block is still ours.
  if (!SetClipboardData(CF_UNICODETEXT, mem)) {
    LOG_ERR("SetClipboardData");
    CloseClipboard();
    GlobalFree(mem);
    return false;
  }
  CloseClipboard();
  return true;
}

BEGIN_MESSAGE_MAP(cTblCntrl, CListCtrl)
  ON_NOTIFY_REFLECT(NM_CLICK, OnNMClick)
  ON_WM_ERASEBKGND()
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnNMCustomdraw)
  ON_WM_DESTROY()
  ON_NOTIFY_REFLECT(NM_SETFOCUS, OnNMSetfocus)
  ON_NOTIFY_REFLECT(NM_RCLICK, OnNMRClick)
END_MESSAGE_MAP()

cTblCntrl::cTblCntrl()
    : m_clrEmptyBk(Layout.clr_Tbl_bck),
      m_clrBk(Layout.clr_Tbl_bck),
      m_clrSelBk(Layout.clr_Tbl_Sel_bck),
      m_clrOffBk(Layout.clr_Tbl_Off_bck),
      m_clrTxt(Layout.clr_Tbl_txt) {}

BOOL cTblCntrl::PreCreateWindow(CREATESTRUCTW& cs) {
  cs.style = (cs.style | LVS_REPORT) & ~(LVS_EDITLABELS | LVS_SHOWSELALWAYS);
  cs.dwExStyle |= WS_EX_DLGMODALFRAME;
  return CWnd::PreCreateWindow(cs);
}

// Tables of the pages that are globals are built before the theme: the colours are taken
// again when the window is bound (owners set their own afterwards).
void cTblCntrl::PreSubclassWindow() {
  m_clrEmptyBk = m_clrBk = Layout.clr_Tbl_bck;
  m_clrSelBk = Layout.clr_Tbl_Sel_bck;
  m_clrOffBk = Layout.clr_Tbl_Off_bck;
  m_clrTxt = Layout.clr_Tbl_txt;
  ModifyStyle(LVS_EDITLABELS | LVS_SHOWSELALWAYS, LVS_REPORT);
  SetExtendedStyle(GetExtendedStyle() | LVS_EX_GRIDLINES);
  SetBkColor(m_clrBk);
  CWnd::PreSubclassWindow();
}

BOOL cTblCntrl::PreTranslateMessage(MSG* pMsg) {
  if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP) && pMsg->wParam == VK_RETURN) {
    pMsg->wParam = 0;
    return TRUE;
  }
  return CWnd::PreTranslateMessage(pMsg);
}

void cTblCntrl::SetItemInt(int row, int col, int value) {
  const std::u16string t = Utf16FromUtf8(std::to_string(value));
  SetItemText(row, col, t.c_str());
}

void cTblCntrl::SelectCell(int row, int col) {
  if (row < 0 || row > m_nLastRow) return;
  const int old = m_nSelRow;
  m_nSelRow = row;
  if (col >= 0 && col <= m_nLastCol) {
    m_nSelCol = col;
    m_SelData = static_cast<DWORD>(GetItemData(row));
  }
  if (old >= 0) RedrawItems(old, old);
  RedrawItems(row, row);
}

bool cTblCntrl::HitCursor(int* row, int* col) {
  POINT pt{};
  GetCursorPos(&pt);
  ScreenToClient(&pt);
  LVHITTESTINFO hi{};
  hi.pt = pt;
  SubItemHitTest(&hi);
  *row = hi.iItem;
  *col = hi.iSubItem;
  return hi.iItem >= 0;
}

bool cTblCntrl::SelectHit() {
  int row = -1, col = -1;
  if (!HitCursor(&row, &col) || col <= 0) return false;  // column 0 is the rows' caption
  if (m_nSelRow >= 0) {
    SetItemState(m_nSelRow, 0, LVIS_SELECTED | LVIS_FOCUSED);
    RedrawItems(m_nSelRow, m_nSelRow);
  }
  m_nSelRow = row;
  m_nSelCol = col;
  m_SelData = static_cast<DWORD>(GetItemData(row));
  RedrawItems(row, row);
  return true;
}

void cTblCntrl::OnNMClick(NMHDR*, LRESULT* result) {
  if (SelectHit() && m_OnCellSel) m_OnCellSel();
  *result = 0;
}

void cTblCntrl::OnNMSetfocus(NMHDR*, LRESULT* result) {
  SelectHit();
  *result = 0;
}

BOOL cTblCntrl::OnEraseBkgnd(HDC dc) {
  RECT cr{};
  GetClientRect(&cr);
  HBRUSH br = CreateSolidBrush(m_clrEmptyBk);
  FillRect(dc, &cr, br);
  DeleteObject(br);
  RECT first{};
  if (GetItemCount() > 0 && GetItemRect(GetTopIndex(), &first, LVIR_BOUNDS)) {
    const int h = first.bottom - first.top;
    HPEN pen = CreatePen(PS_SOLID, 1, m_clrBk);
    HGDIOBJ old = SelectObject(dc, pen);
    for (int y = first.top + h - 1; h > 0 && y < cr.bottom; y += h) {
      MoveToEx(dc, first.left, y, nullptr);
      LineTo(dc, cr.right, y);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  return TRUE;
}

void cTblCntrl::OnNMCustomdraw(NMHDR* nm, LRESULT* result) {
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
  *result = CDRF_DODEFAULT;
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      *result = CDRF_NOTIFYITEMDRAW;
      cd->clrFace = m_clrOffBk;
      return;
    case CDDS_ITEMPREPAINT:
      *result = CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT;
      cd->clrFace = m_clrOffBk;
      return;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: break;
    case CDDS_POSTPAINT:
    case CDDS_ITEMPOSTPAINT:
    case CDDS_ITEMPOSTPAINT | CDDS_SUBITEM: return;
    default: MessageBeep(0); return;
  }
  const int row = static_cast<int>(cd->nmcd.dwItemSpec);
  const int col = cd->iSubItem;
  const auto data = static_cast<DWORD_PTR>(cd->nmcd.lItemlParam);
  if (row == m_nMarkRow && col == m_nMarkCol) {
    cd->clrTextBk = cd->clrFace = Layout.clr_Yellow;
    return;
  }
  cd->clrTextBk = cd->clrFace = m_clrBk;
  if (m_bRowColors) {
    if (data != 0) cd->clrTextBk = cd->clrFace = static_cast<COLORREF>(data);
    return;
  }
  if (col == 0) {
    cd->nmcd.uItemState &= ~(CDIS_SELECTED | CDIS_CHECKED | CDIS_FOCUS | CDIS_HOT | CDIS_MARKED);
    cd->clrTextBk = cd->clrFace = m_clrOffBk;
    cd->clrText = m_clrTxt;
    return;
  }
  if (m_pCellColors) {
    m_pCellColors(m_nSelRow, m_nSelCol, data, &cd->clrTextBk, &cd->clrFace);
    cd->clrTextBk = cd->clrFace;
    return;
  }
  // One state byte per column 1 to 4 (column 1 lowest); further columns count as switched on.
  const unsigned state = col <= 4 ? static_cast<unsigned>((data >> (8 * (col - 1))) & 0xFFu) : 1u;
  cd->clrText = state == 2 ? Layout.clr_Tbl_Mark_txt : m_clrTxt;
  const bool selected = row == m_nSelRow && col == m_nSelCol && state != 0;
  cd->clrTextBk = cd->clrFace = selected ? m_clrSelBk : m_clrBk;
}

void cTblCntrl::OnNMRClick(NMHDR*, LRESULT* result) {
  *result = 0;
  int row = -1, col = -1;
  // A click beside the rows copies nothing (it would only empty the clipboard).
  if (!HitCursor(&row, &col) || !m_pCanCopy) return;
  bool can = false;
  m_pCanCopy(row, col, 0, &can);
  if (!can) return;
  CWaitCursor wait;
  m_nMarkRow = row;
  m_nMarkCol = col;
  RedrawItems(row, row);
  UpdateWindow();
  GetItemText(row, col, g_copyText, kCopyMax + 1);
  const std::u16string digits = CellDigits(g_copyText);
  CopyToClipboard(digits.c_str(), static_cast<int>(digits.size()));
  {
    // The window thread waits with the cell marked; painting goes on meanwhile.
    ui::BlockedScope blocked;
    ui::SleepPumping(kMarkMs);
  }
  m_nMarkRow = m_nMarkCol = -1;
  if (::IsWindow(m_hWnd)) {
    RedrawItems(row, row);
    UpdateWindow();
  }
}

void cTblCntrl::OnDestroy() {
  Default();
  m_nSelRow = m_nSelCol = -1;
  m_SelData = 0;
}
