// The header window class ("SysHeader32") of the report lists: items with a width, a
// text, a format and owner data; HDM_LAYOUT places the header at the top of the rectangle
// it is given and takes its height off it; owner-drawn items (HDF_OWNERDRAW) are painted by
// the parent through WM_DRAWITEM, the others by the header; NM_CUSTOMDRAW asks the parent
// first. The list view shifts the header with its horizontal scroll position.
#include "platform/base/codepage.h"
#include "platform/ui/listctrls.h"
#include "platform/ui/ui_internal.h"

namespace ui {

// Implements the window procedure of a header control and the CHeaderCtrl wrapper that reaches it
// through messages. The items live in a HeaderData attached to the window's state; HeaderProc
// inserts, changes, deletes and reads them by index. Positions are not stored but summed from the
// widths whenever they are needed. A change only invalidates the window, and the drawing follows
// with WM_PAINT, where Paint notifies the parent and then goes through the items from left to
// right.
struct HdItem {
  int width = 0;
  int fmt = HDF_LEFT | HDF_STRING;
  std::u16string text;
  LPARAM lParam = 0;
};

struct HeaderData : CtrlData {
  std::vector<HdItem> items;
};

namespace {

HeaderData* HD(WndState* s) { return s->Ctrl<HeaderData>(); }

// Adds up the widths before item i: widths 100, 50 and 80 put item 2 at 150 to 230. The index must
// be valid, since it is not checked here. The coordinates are the header's own, over its full
// client height.
RECT ItemRect(WndState* s, HeaderData* d, int i) {
  int x = 0;
  for (int k = 0; k < i; ++k) x += d->items[static_cast<size_t>(k)].width;
  return RECT{x, 0, x + d->items[static_cast<size_t>(i)].width, s->rcClient.bottom - s->rcClient.top};
}

// Takes only the fields named in the mask. On an insert the others keep the defaults of HdItem,
// and on a set they keep their present values.
void Apply(HdItem* it, const HDITEMW* in) {
  // A negative width becomes 0, so that the edges summed in ItemRect never run backwards.
  if (in->mask & HDI_WIDTH) it->width = std::max(in->cxy, 0);
  // Asking for text with a null pointer clears the text.
  if (in->mask & HDI_TEXT) it->text = in->pszText ? std::u16string(in->pszText) : std::u16string();
  // The whole format word is replaced, so a caller that wants to change one flag has to send the
  // others along with it.
  if (in->mask & HDI_FORMAT) it->fmt = in->fmt;
  if (in->mask & HDI_LPARAM) it->lParam = in->lParam;
}

void PaintItem(WndState* s, HDC dc, const HdItem& it, const RECT& rc) {
  RECT r = rc;
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  HPEN line = CreatePen(PS_SOLID, 1, RGB(0xE5, 0xE5, 0xE5));
  HGDIOBJ old = SelectObject(dc, line);
  // The separator stands in the item's last column, right - 1, because right itself already
  // belongs to the next item.
  MoveToEx(dc, rc.right - 1, rc.top + 3, nullptr);
  LineTo(dc, rc.right - 1, rc.bottom - 3);
  // The pen has to leave the DC before it is deleted: GDI objects must not be deleted while
  // selected.
  SelectObject(dc, old);
  DeleteObject(line);
  SelectObject(dc, s->font ? s->font : DefaultGuiFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  r.left += 6;
  r.right -= 6;
  UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
  // The low two bits hold the alignment as one value, not as separate flags, so they are masked
  // out and compared. Left alignment matches neither test and keeps the default of DrawTextW.
  if ((it.fmt & 0x3) == HDF_CENTER) fmt |= DT_CENTER;
  if ((it.fmt & 0x3) == HDF_RIGHT) fmt |= DT_RIGHT;
  DrawTextW(dc, it.text.c_str(), static_cast<int>(it.text.size()), &r, fmt);
}

void Paint(WndState* s, HeaderData* d, HDC dc) {
  // The handle is kept aside because the parent, once notified, may destroy this window; State can
  // then be asked about the handle, where s must not be read.
  const HWND h = s->hwnd;
  RECT all{0, 0, s->rcClient.right - s->rcClient.left, s->rcClient.bottom - s->rcClient.top};
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
  NMCUSTOMDRAW cd{};
  cd.dwDrawStage = CDDS_PREPAINT;
  cd.hdc = dc;
  cd.rc = all;
  const LRESULT r = NotifyParent(s, NM_CUSTOMDRAW, &cd.hdr);
  // The lookup comes first, as the window may have gone during the notification. CDRF_SKIPDEFAULT
  // means that the parent has done the painting itself.
  if (!State(h) || (r & CDRF_SKIPDEFAULT)) return;
  for (int i = 0; i < static_cast<int>(d->items.size()) && State(h); ++i) {
    const HdItem it = d->items[static_cast<size_t>(i)];
    const RECT rc = ItemRect(s, d, i);
    if (it.fmt & HDF_OWNERDRAW) {
      // The structure lives on the stack, so the parent may use it only while it handles the
      // message. The item's lParam goes along as item data, which lets the owner find its own
      // record.
      DRAWITEMSTRUCT dis{ODT_HEADER, s->id, static_cast<UINT>(i), ODA_DRAWENTIRE, 0, h, dc, rc,
                         static_cast<std::uintptr_t>(it.lParam)};
      if (WndState* p = State(s->parent)) Dispatch(p, WM_DRAWITEM, s->id, reinterpret_cast<LPARAM>(&dis));
    } else {
      PaintItem(s, dc, it, rc);
    }
  }
}

}  // namespace

LRESULT HeaderProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  const HWND h = s->hwnd;
  HeaderData* d = HD(s);
  // The count is taken on entry, so it is the number of items before this message changes
  // anything; do not use it after an insert or an erase.
  const int n = static_cast<int>(d->items.size());
  // The cast to int turns a position of -1, sent as an unsigned WPARAM, back into a negative
  // number that the first test refuses.
  auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < n; };
  auto changed = [&] {
    InvalidateRect(h, nullptr, TRUE);
    // The list view above follows the columns.
    if (WndState* p = State(s->parent); p && p->kind == ClassKind::ListView) InvalidateRect(p->hwnd, nullptr, TRUE);
  };
  switch (msg) {
    case HDM_GETITEMCOUNT: return n;
    case HDM_INSERTITEMW: {
      const auto* in = reinterpret_cast<const HDITEMW*>(lp);
      if (!in) return -1;
      HdItem it;
      Apply(&it, in);
      // A position out of range is moved to the nearest end, not refused: with 3 items, 99 appends
      // at 3 and -1 inserts at 0. The index really used is returned.
      const int i = std::clamp(static_cast<int>(wp), 0, n);
      d->items.insert(d->items.begin() + i, it);
      changed();
      return i;
    }
    case HDM_DELETEITEM:
      if (!valid(wp)) return FALSE;
      d->items.erase(d->items.begin() + static_cast<std::ptrdiff_t>(wp));
      changed();
      return TRUE;
    case HDM_GETITEMW: {
      auto* out = reinterpret_cast<HDITEMW*>(lp);
      if (!valid(wp) || !out) return FALSE;
      const HdItem& it = d->items[wp];
      if (out->mask & HDI_WIDTH) out->cxy = it.width;
      if (out->mask & HDI_FORMAT) out->fmt = it.fmt;
      if (out->mask & HDI_LPARAM) out->lParam = it.lParam;
      // Text is copied only into a buffer that the caller supplies with room in it; pszText is not
      // redirected to the item's own string.
      if ((out->mask & HDI_TEXT) && out->pszText && out->cchTextMax > 0)
        wcsncpy16(out->pszText, static_cast<size_t>(out->cchTextMax), it.text);
      return TRUE;
    }
    case HDM_SETITEMW: {
      const auto* in = reinterpret_cast<const HDITEMW*>(lp);
      if (!valid(wp) || !in) return FALSE;
      Apply(&d->items[wp], in);
      changed();
      return TRUE;
    }
    case HDM_GETITEMRECT:
      if (!valid(wp) || !lp) return FALSE;
      *reinterpret_cast<RECT*>(lp) = ItemRect(s, d, static_cast<int>(wp));
      return TRUE;
    case HDM_LAYOUT: {
      auto* l = reinterpret_cast<HDLAYOUT*>(lp);
      if (!l || !l->prc || !l->pwpos) return FALSE;
      // A hidden header has height 0, so the rectangle keeps its full height for the rows.
      // Otherwise a font 15 pixels high gives a header of 23.
      const int height = (s->style & HDS_HIDDEN) ? 0 : QFontMetrics(QFontOf(s->font)).height() + 8;
      *l->pwpos = WINDOWPOS{h, 0, l->prc->left, l->prc->top, l->prc->right - l->prc->left, height, SWP_NOZORDER};
      // This has to follow the filling of pwpos, which needs the old top.
      l->prc->top += height;
      return TRUE;
    }
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    // Reports the background as erased, because Paint fills the whole client area itself and a
    // separate erase could flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      if (wp) {
        Paint(s, d, reinterpret_cast<HDC>(wp));  // an owner paints the header into its own DC
        return 0;
      }
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Paint(s, d, dc);
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefaultProc(s, msg, wp, lp);
  }
}

}  // namespace ui

// ---- CHeaderCtrl --------------------------------------------------------------------------------
int CHeaderCtrl::GetItemCount() const { return static_cast<int>(::SendMessage(m_hWnd, HDM_GETITEMCOUNT, 0, 0)); }
// The result can differ from pos, since HeaderProc clamps the position; it is -1 for a null item.
int CHeaderCtrl::InsertItem(int pos, HDITEMW* item) {
  return static_cast<int>(SendMessage(HDM_INSERTITEMW, static_cast<WPARAM>(pos), reinterpret_cast<LPARAM>(item)));
}
BOOL CHeaderCtrl::DeleteItem(int pos) { return static_cast<BOOL>(SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(pos), 0)); }
BOOL CHeaderCtrl::GetItem(int pos, HDITEMW* item) const {
  return static_cast<BOOL>(::SendMessage(m_hWnd, HDM_GETITEMW, static_cast<WPARAM>(pos), reinterpret_cast<LPARAM>(item)));
}
BOOL CHeaderCtrl::SetItem(int pos, HDITEMW* item) {
  return static_cast<BOOL>(SendMessage(HDM_SETITEMW, static_cast<WPARAM>(pos), reinterpret_cast<LPARAM>(item)));
}
BOOL CHeaderCtrl::GetItemRect(int pos, RECT* rc) const {
  return static_cast<BOOL>(::SendMessage(m_hWnd, HDM_GETITEMRECT, static_cast<WPARAM>(pos), reinterpret_cast<LPARAM>(rc)));
}
// Draws nothing, so an HDF_OWNERDRAW item that ends up here shows only the background laid down by
// Paint.
void CHeaderCtrl::DrawItem(DRAWITEMSTRUCT*) {}

BOOL CHeaderCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // Only WM_DRAWITEM is answered here, by passing its structure to DrawItem; other messages keep
  // the handling of CWnd.
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
  DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
  if (pResult) *pResult = TRUE;
  return TRUE;
}
