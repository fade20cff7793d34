// cExListBox, cFieldImg::Draw, the text measures and cExDateTimeCntrl (see exlistbox.h).
#include "prj/gui/cntrls/exlistbox.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/codepage.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/layout.h"

// Shows an array of field records as a two-column form and edits the values in place. Init
// measures the texts, fixes the column border ColX and adds each record pointer as an item; adding
// makes the system call MeasureItem, whose heights give the window its size. DrawItem paints from
// the records. A click in the value column opens Editor over the cell, and its WM_EDIT_END brings
// the result to OnEditEnd, which stores it as the new value beside the current one. The three
// positions here are shared by all lists.
LONG HoverLastX = 0, HoverLastY = 0, LastClickX = 0;

namespace {

// Pixels the pointer must move on one axis, from where a picture last changed its look, before
// hovering is looked at again.
constexpr int kHoverSlack = 7;

// Both tests lean on the numeric order of the field types: a new type must be placed inside or
// outside these ranges on purpose.
bool IsValueKind(LONG t) { return t >= FIELD_TXT && t <= FIELD_DATETIME; }
bool IsNumKind(LONG t) { return t >= FIELD_NUM && t <= FIELD_DATETIME; }

HFONT MakeFont(int stock, const WCHAR* face, int points, LONG weight, HWND wnd) {
  LOGFONTW lf{};
  GetObjectW(GetStockObject(stock), sizeof(lf), &lf);
  HDC dc = GetDC(wnd);
  // A negative height asks for the size of the characters without the line's inner leading: 12
  // points at 96 dots per inch give -16.
  lf.lfHeight = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
  ReleaseDC(wnd, dc);
  lf.lfWeight = weight;
  lf.lfCharSet = RUSSIAN_CHARSET;
  lf.lfItalic = 0;
  wcsncpy16(lf.lfFaceName, 32, face ? std::u16string_view(face) : std::u16string_view());
  // The caller owns the font; fields not set above keep the stock font's values.
  return CreateFontIndirectW(&lf);
}

int TextHeight(CWnd* wnd, HFONT font, const WCHAR* text, int len, int width) {
  RECT r;
  return MeasureTextHeight(wnd, font, text, len, &r, width);
}

void SetTextA(CWnd& w, const char* text) {
  const std::u16string t = Utf16FromCp1251(text ? text : "");
  w.SetWindowText(t.c_str());
}

}  // namespace

// ---- Measures ------------------------------------------------------------------------------------
SIZE MeasureTextLine(HFONT font, const WCHAR* text, int len) {
  HDC dc = GetDC(0);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE sz{0, 0};
  GetTextExtentPoint32W(dc, text ? text : u"", len, &sz);
  SelectObject(dc, old);
  ReleaseDC(0, dc);
  return sz;
}

// Wraps the text at the given width and returns its height. The rectangle comes back fitted to the
// text, so its right edge is the width really used: smaller for short text, larger when a single
// word does not fit. Init relies on this for the wrapped widths.
int MeasureTextHeight(CWnd* wnd, HFONT font, const WCHAR* text, int len, RECT* rc, int width) {
  const HWND h = wnd ? wnd->m_hWnd : 0;
  HDC dc = GetDC(h);
  if (!dc) dc = GetDC(0);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, width, 0};
  const int height = DrawTextW(dc, text ? text : u"", len, &r, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  if (rc) *rc = r;
  return height;
}

// Counts up to the first line break or the end: "ab\r\ncd" gives 2. Null and empty text give 0,
// any other text at least 1.
int FirstLineLength(const char* text) {
  if (!text || !*text) return 0;
  int i = 1;
  while (text[i] && text[i] != '\r' && text[i] != '\n') ++i;
  return i;
}

// ---- cFieldImg ------------------------------------------------------------------------------------
void cFieldImg::Draw(HDC dc, const RECT* rc) {
  if (dc) {
    if (!hDC2 && hBmp2) {
      // The memory DCs are made at the first drawing, when a DC to match is at hand, and kept for
      // the later ones.
      hDC2 = CreateCompatibleDC(dc);
      SelectObject(hDC2, hBmp2);
    }
    if (!hDCImg) {
      hDCImg = CreateCompatibleDC(dc);
      SelectObject(hDCImg, hBmp);
    }
  } else {
    // Without a DC the picture goes to the stored target, and hDCImg must already exist from an
    // earlier drawing.
    dc = hDCTarget;
  }
  if (rc) {
    // Set against the row's right edge and centred in height: in a row from 100 to 150 a picture
    // 20 high lies from 115 to 135. With no rectangle the last place is used again. Mouse tracking
    // tests against the same ImgRect.
    ImgRect.left = rc->right - ImgWidth;
    ImgRect.right = rc->right;
    ImgRect.top = rc->top + (rc->bottom - rc->top - ImgHeight) / 2;
    ImgRect.bottom = ImgRect.top + ImgHeight;
  }
  if (ButtonLook) {
    // A copy, because DFCS_ADJUSTRECT shrinks the rectangle it is given and ImgRect must keep its
    // size for the mouse test.
    RECT r = ImgRect;
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT);
    return;
  }
  // White pixels of the picture are left out, so the row's background shows through them.
  if (!TransparentBlt(dc, ImgRect.left, ImgRect.top, ImgWidth, ImgHeight, hDCImg, 0, 0, ImgWidth, ImgHeight,
                      RGB(255, 255, 255)))
    LOG_ERR("TransparentBlt");
}

// ---- cExListBox -----------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(cExListBox, CListBox)
  ON_CONTROL_REFLECT(LBN_SELCHANGE, OnSelChange)
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

cExListBox::cExListBox() { TakeTheme(); }

// The pages holding a list are globals built before the theme is loaded: the colours are
// taken again when the window is bound.
void cExListBox::TakeTheme() {
  clr_Detail_bck = Layout.clr_Dlg_Detail_bck;
  clr_Params_bck = Layout.clr_Params_bck;
  clr_NewVal_bck = Layout.clr_Params_NewVal_bck;
  clr_Edit_brd = Layout.clr_Params_Edit_brd;
  clr_Caption_txt = Layout.clr_Params_Caption_txt;
  clr_Params_txt = Layout.clr_Params_txt;
  clr_Value_txt = Layout.clr_InputValue_txt;
  clr_NewVal_txt = Layout.clr_Params_NewVal_txt;
  clr_RO_Val_txt = Layout.clr_Params_RO_Val_txt;
  // This runs in the constructor and again at binding, so the objects of the earlier run are freed
  // before new ones replace them.
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(hBrDetail), static_cast<HGDIOBJ>(hBrParams), static_cast<HGDIOBJ>(hBrNewVal),
                    static_cast<HGDIOBJ>(hPenBrd)})
    if (o) DeleteObject(o);
  hBrDetail = CreateSolidBrush(clr_Detail_bck);
  hBrParams = CreateSolidBrush(clr_Params_bck);
  hBrNewVal = CreateSolidBrush(clr_NewVal_bck);
  hPenBrd = CreatePen(PS_SOLID, 1, clr_Edit_brd);
}

cExListBox::~cExListBox() {
  // The editor's window goes first, since it may still be using CaptionFont, deleted below.
  Editor.DestroyWindow();
  // The editors' font must not outlive the list that published it.
  if (EditFont == CaptionFont) EditFont = nullptr;
  for (HFONT f : {CaptionFont, ValueFont, HeaderFont})
    if (f) DeleteObject(f);
  DeleteObject(hBrDetail);
  DeleteObject(hBrParams);
  DeleteObject(hBrNewVal);
  DeleteObject(hPenBrd);
}

void cExListBox::PreSubclassWindow() {
  TakeTheme();
  RECT r{};
  GetWindowRect(&r);
  WndHeight = r.bottom - r.top;
  CListBox::PreSubclassWindow();
}

BOOL cExListBox::PreCreateWindow(CREATESTRUCTW& cs) { return CListBox::PreCreateWindow(cs); }

// Each font is made once and then kept, so a repeated Init neither leaks fonts nor pulls one from
// under an open editor.
void cExListBox::MakeFonts() {
  if (!HeaderFont) HeaderFont = MakeFont(ANSI_VAR_FONT, u"Inter-Regular", 11, 600, m_hWnd);
  if (!CaptionFont) {
    CaptionFont = MakeFont(ANSI_VAR_FONT, Layout.FontName_Edit, 11, 300, m_hWnd);
    EditFont = CaptionFont;  // the embedded editors take the captions' font
  }
  if (!ValueFont) ValueFont = MakeFont(ANSI_FIXED_FONT, u"Inter-Regular", 12, 400, m_hWnd);
}

void cExListBox::Init(T_FIELD_HEAD** rows, int count) {
  DBG_ASSERT(GetCount() == 0);
  WndWidth = WndHeight = HeightSum = ColX = 0;
  // These widths decide ColX below. With a client width of 400, captions up to 180 and choices up
  // to 220 wide, 180 + 220 + 21 is too much; if the choices wrap to 190, the sum is 391 and ColX
  // becomes 193 with captions unwrapped. The 21 is 13 for the caption's margins and 8 for the
  // value's.
  CapMax = CapWrapMax = ChoiceMax = ChoiceWrapMax = 0;
  RECT cr{};
  GetClientRect(&cr);
  ClientWidth = cr.right;
  MakeFonts();
  // The array is not copied, and its records become the items' data, so both must live as long as
  // the list uses them.
  Rows = rows;
  RowCount = count;
  FormatVals();
  for (int i = 0; i < count; ++i) {
    T_FIELD_HEAD* h = rows[i];
    // These rows span the whole width and have no share in placing the column border.
    if (!h || h->Type == FIELD_HEADER || h->Type == FIELD_IMG || h->Type == FIELD_BTTNS) continue;
    auto* row = static_cast<T_FIELD_DATA*>(h);
    RECT r;
    CapMax = std::max(CapMax, MeasureTextLine(CaptionFont, row->Caption, row->CaptionLen).cx);
    MeasureTextHeight(this, CaptionFont, row->Caption, row->CaptionLen, &r, ClientWidth / 2 - 13);
    // The width the wrapped caption really takes, not the limit it was wrapped at.
    CapWrapMax = std::max(CapWrapMax, r.right);
    if (row->Type != FIELD_CHOICE) continue;
    auto* ch = static_cast<T_FIELD_CHOICE*>(row);
    if (!ch->Items) continue;
    for (DWORD k = 0; k < ch->ItemCount; ++k) {
      const T_LIST_ITEM& it = ch->Items[k];
      ChoiceMax = std::max(ChoiceMax, MeasureTextLine(ValueFont, it.Txt, it.Len).cx);
      MeasureTextHeight(this, ValueFont, it.Txt, it.Len, &r, ClientWidth / 2 - 8);
      ChoiceWrapMax = std::max(ChoiceWrapMax, r.right);
    }
  }
  // Captions stay on one line while the longest one and the widest choice fit side by side.
  if (CapMax + ChoiceMax + 21 <= ClientWidth || CapMax + ChoiceWrapMax + 21 <= ClientWidth) ColX = CapMax + 13;
  else ColX = CapWrapMax + 13;
  // ColX has to be final here: each added item is measured at once, its caption wrapped to the
  // column, and its height added to HeightSum.
  for (int i = 0; i < count && m_hWnd; ++i) AddItem(rows[i]);
  // The window is made just high enough for all rows, with its frame added around the client size.
  RECT w{0, 0, ClientWidth, HeightSum};
  AdjustWindowRectEx(&w, GetStyle(), FALSE, GetExStyle());
  WndWidth = w.right - w.left;
  WndHeight = w.bottom - w.top;
  SetWindowPos(nullptr, 0, 0, WndWidth, WndHeight, SWP_NOMOVE | SWP_NOZORDER);
}

int cExListBox::AddItem(T_FIELD_HEAD* pItemData) {
  DBG_ASSERT(pItemData != 0);
  return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pItemData)));
}

int cExListBox::GetRowHeight(int index) {
  if (index < 0 || index >= GetCount()) return 0;
  auto* row = reinterpret_cast<T_FIELD_HEAD*>(GetItemData(index));
  return row ? GetRowHeight(row) : 0;
}

// Measures a row and also prepares it for drawing: it stores the caption and value heights, and
// for a button row it finds the buttons and takes them into the list.
int cExListBox::GetRowHeight(T_FIELD_HEAD* h) {
  if (!h) return 0;
  if (h->Type == FIELD_BTTNS) {
    auto* b = static_cast<T_FIELD_BTTNS*>(h);
    CWnd* dlg = GetParent();
    if (!b->Bttns || !dlg) return 0;
    int i = 0;
    // The array ends with an entry whose Id is 0. The first entry is used before any test, so the
    // array must hold at least one button.
    do {
      T_FIELD_BTTN& e = b->Bttns[i];
      e.Wnd = dlg->GetDlgItem(e.Id);
      if (e.Wnd) {
        // The screen position is read while the button still stands in the dialog; DrawItem later
        // takes its horizontal place from it.
        e.Wnd->GetWindowRect(&e.Rect);
        e.Wnd->SetParent(this);  // the list is the button's parent (and so its owner)
      }
    } while (b->Bttns[++i].Id != 0);
    // The first button sets the height for all. DrawItem puts them 5 pixels below the row's top,
    // so a button 24 high gives a row of 35 with 6 left below.
    return b->Bttns[0].Rect.bottom - b->Bttns[0].Rect.top + 11;
  }
  auto* row = static_cast<T_FIELD_DATA*>(h);
  if (h->Type == FIELD_IMG) {
    const int c = TextHeight(this, HeaderFont, row->Caption, row->CaptionLen, ClientWidth);
    // The taller of text and picture counts. The 11 matches DrawItem, which starts this caption 3
    // + 8 pixels below the row's top.
    return std::max<int>(c, static_cast<cFieldImg*>(h)->ImgHeight) + 11;
  }
  // The 14 is the space above the text: DrawItem starts a header 3 + 11 pixels below the row's
  // top.
  if (h->Type == FIELD_HEADER) return TextHeight(this, HeaderFont, row->Caption, row->CaptionLen, ClientWidth) + 14;
  // The same width DrawItem gives the caption, from 4 to ColX - 9. If the two differ, the text
  // wraps differently from what was measured.
  const int c = TextHeight(this, CaptionFont, row->Caption, row->CaptionLen, ColX - 13);
  // Zero means not yet measured. The first height is kept, and DrawItem centres the caption by it.
  if (row->hCaption == 0) row->hCaption = c;
  int v = 0;
  if (h->Type == FIELD_CHOICE) {
    auto* ch = static_cast<T_FIELD_CHOICE*>(h);
    // The tallest choice sets the height, so picking another one does not call for a new row
    // height.
    for (DWORD k = 0; ch->Items && k < ch->ItemCount; ++k)
      v = std::max(v, TextHeight(this, ValueFont, ch->Items[k].Txt, ch->Items[k].Len, ClientWidth - ColX - 8));
  } else {
    v = TextHeight(this, ValueFont, u"Yy", 2, ClientWidth - ColX - 8);
  }
  if (row->hValue == 0) row->hValue = v;
  int height = std::max(c, v);
  // Room for the cell's border and the 3-pixel gap DrawItem leaves above it: with a border of 1
  // pixel, a text height of 20 makes a row of 25.
  if (Rounded) {
    RECT b{0, 0, 0, height};
    AdjustWindowRectEx(&b, WS_BORDER, FALSE, 0);
    height = b.bottom - b.top + 3;
  }
  return height;
}

void cExListBox::MeasureItem(MEASUREITEMSTRUCT* mis) {
  auto* row = reinterpret_cast<T_FIELD_HEAD*>(mis->itemData);
  if (row) mis->itemHeight = static_cast<UINT>(GetRowHeight(row));
  // Summed for Init, which zeroes it before adding rows. An item without a record counts with the
  // height the system proposed.
  HeightSum += static_cast<LONG>(mis->itemHeight);
}

void cExListBox::DeleteItem(DELETEITEMSTRUCT* dis) { CListBox::DeleteItem(dis); }

void cExListBox::DrawItem(DRAWITEMSTRUCT* dis) {
  auto* h = reinterpret_cast<T_FIELD_HEAD*>(dis->itemData);
  // An item number of -1 comes for an empty list, where there is no row to draw.
  if (!h || dis->itemID == static_cast<UINT>(-1)) return;
  HDC dc = dis->hDC;
  RECT rc = dis->rcItem;
  const int top = rc.top, bottom = rc.bottom;
  // 1. Background.
  if (Rounded) {
    FillRect(dc, &rc, hBrDetail);
  } else {
    FillRect(dc, &rc, hBrParams);
    HGDIOBJ old = SelectObject(dc, hPenBrd);
    MoveToEx(dc, 0, bottom - 1, nullptr);
    LineTo(dc, rc.right, bottom - 1);
    if (h->Type != FIELD_BTTNS && h->Type != FIELD_HEADER && h->Type != FIELD_IMG) {
      MoveToEx(dc, ColX, bottom, nullptr);
      LineTo(dc, ColX, top);
    }
    SelectObject(dc, old);
  }
  // 2. Buttons: placed at the first drawing, repainted afterwards.
  if (h->Type == FIELD_BTTNS) {
    auto* b = static_cast<T_FIELD_BTTNS*>(h);
    if (!b->Bttns) return;
    int i = 0;
    do {
      T_FIELD_BTTN& e = b->Bttns[i];
      // In a do-while, continue goes to the condition, so the index still advances past a button
      // that was not found.
      if (!e.Wnd) continue;
      if (b->Placed) {
        e.Wnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
      } else {
        // Only the horizontal place survives from the dialog; the vertical one follows the row.
        POINT p{e.Rect.left, e.Rect.top};
        ScreenToClient(&p);
        e.Wnd->SetWindowPos(nullptr, p.x, top + 5, 0, 0, SWP_NOSIZE);
        e.Wnd->BringWindowToTop();
        e.Wnd->ShowWindow(SW_SHOW);
      }
    } while (b->Bttns[++i].Id != 0);
    // From now on the buttons are only repainted, so they stay where the first drawing put them.
    b->Placed = 1;
    return;
  }
  // 3.
  SetBkMode(dc, TRANSPARENT);
  const int top1 = top + 3;
  rc.top = top1;
  auto* row = static_cast<T_FIELD_DATA*>(h);
  // 4. Headers.
  if (h->Type == FIELD_HEADER || h->Type == FIELD_IMG) {
    if (h->Type == FIELD_IMG) static_cast<cFieldImg*>(h)->Draw(dc, &rc);
    SelectObject(dc, HeaderFont);
    SetTextColor(dc, clr_Caption_txt);
    RECT t{4, top1 + (h->Type == FIELD_HEADER ? 11 : 8), rc.right - (h->Type == FIELD_HEADER ? 4 : 8), bottom};
    DrawTextW(dc, row->Caption, row->CaptionLen, &t, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX);
    return;
  }
  // 5. Caption.
  SelectObject(dc, CaptionFont);
  SetTextColor(dc, clr_Params_txt);
  // Centred by the stored height: between 103 and 143 a caption 16 high starts at 115.
  const int capTop = top1 + (bottom - top1 - row->hCaption) / 2;
  RECT cap{4, capTop, ColX - 9, bottom};
  DrawTextW(dc, row->Caption, row->CaptionLen, &cap,
            (CaptionRight ? DT_RIGHT : DT_LEFT) | DT_WORDBREAK | DT_EDITCONTROL | DT_NOCLIP);
  if (!IsValueKind(h->Type)) return;
  auto* val = static_cast<T_FIELD_VALUE*>(h);
  // 6. Value colours.
  HBRUSH brush = hBrParams;
  COLORREF txtColor = clr_Value_txt;
  // Text rows carry their two values as strings; the linked pair exists from FIELD_CHOICE upwards,
  // so the cast must not be made below it.
  T_FIELD_VAL* pair = h->Type >= FIELD_CHOICE ? static_cast<T_FIELD_LINKED*>(h)->pVal : nullptr;
  // -1 in New means no pending change; any other value marks the cell as changed.
  if (pair && pair->New != -1) {
    brush = hBrNewVal;
    txtColor = clr_NewVal_txt;
  }
  // 7. The text to show.
  const WCHAR* wtext = nullptr;
  int wlen = 0;
  const char* atext = nullptr;
  int alen = 0;
  if (h->Type == FIELD_TXT) {
    auto* t = static_cast<T_FIELD_TXT*>(h);
    if (t->NewValLen != 0 && t->NewVal[0]) {
      wtext = t->NewVal;
      wlen = t->NewValLen;
      // A new text equal to the current one is not shown as a change. Lengths are compared first,
      // so that memcmp stays within both texts; it counts bytes, hence the factor.
      const bool same = t->ValLen != 0 && t->Val[0] && t->NewValLen == t->ValLen &&
                        std::memcmp(t->NewVal, t->Val, static_cast<size_t>(t->ValLen) * sizeof(WCHAR)) == 0;
      brush = same ? hBrParams : hBrNewVal;
      txtColor = same ? clr_Value_txt : clr_NewVal_txt;
    } else if (t->ValLen != 0 && t->Val[0]) {
      wtext = t->Val;
      wlen = t->ValLen;
    }
  } else if (h->Type == FIELD_CHOICE) {
    auto* c = static_cast<T_FIELD_CHOICE*>(h);
    if (pair && c->Items) {
      // The pending choice comes first, then the current one. The unsigned comparison turns away
      // negative numbers as well as those past the end: with 3 items, a New of 5 falls back to
      // Cur.
      const LONG pick = (pair->New != -1 && static_cast<DWORD>(pair->New) < c->ItemCount) ? pair->New
                        : (pair->Cur != -1 && static_cast<DWORD>(pair->Cur) < c->ItemCount) ? pair->Cur
                                                                                             : -1;
      if (pick != -1) {
        wtext = c->Items[pick].Txt;
        wlen = c->Items[pick].Len;
      }
    }
  } else {
    auto* n = static_cast<T_FIELD_NUM*>(h);
    // The text was prepared by FormatVals or OnEditEnd. It is shown only while the pair holds a
    // value, so stale text stays hidden when both are -1.
    if (pair && (pair->Cur != -1 || pair->New != -1) && n->Txt[0] && n->TxtLen != 0) {
      atext = n->Txt;
      alen = n->TxtLen;
    }
  }
  // 8. Read-only rows.
  if (val->ReadOnly) {
    // Comes after the value colours so that a read-only row looks the same even with a pending
    // value.
    brush = hBrDetail;
    txtColor = clr_RO_Val_txt;
  }
  // 9. The value cell.
  SelectObject(dc, ValueFont);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  // With the null pen Rectangle stops one pixel short at the right and bottom, which leaves the
  // row's line at bottom - 1 visible.
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(Rounded ? WHITE_PEN : NULL_PEN));
  if (Rounded) RoundRect(dc, ColX, top1, ClientWidth, bottom, 7, 7);
  else Rectangle(dc, ColX, top1, ClientWidth, bottom);
  // The old objects go back into the DC because the list's brushes may be deleted and remade by
  // TakeTheme.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  // 10. The text.
  SetTextColor(dc, txtColor);
  if (atext && alen != 0) {
    RECT t{ColX + 4, capTop, ClientWidth - 4, bottom};
    DrawTextA(dc, atext, alen, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  } else if (wtext && wlen != 0) {
    // Vertical centring by DrawText works for single lines only, so wrapped text is measured and
    // placed by hand.
    const int th = TextHeight(this, ValueFont, wtext, wlen, ClientWidth - ColX - 8);
    RECT t{ColX + 4, top1 + (bottom - top1 - th) / 2, ClientWidth - 4, bottom};
    DrawTextW(dc, wtext, wlen, &t, DT_WORDBREAK | DT_EDITCONTROL | DT_NOCLIP);
  }
}

void cExListBox::OnSelChange() {
  if (!Rows) return;
  // An editor still open at this point closes without storing its text.
  if (Editor.IsOpen()) Editor.DestroyWindow();
  // OnEditEnd writes to this row, so it must not change while an editor is open.
  EditRow = GetCurSel();
  if (EditRow == -1) return;
  if (LastClickX <= ColX) return;  // a click in the caption column
  RECT rc{};
  GetItemRect(EditRow, &rc);
  // The editor covers the value column only and leaves the border line free.
  rc.left = ColX + 1;
  auto* h = reinterpret_cast<T_FIELD_HEAD*>(GetItemData(EditRow));
  if (!h) return;
  const LONG kind = h->Type;
  if (kind == FIELD_BTTNS) {
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return;
  }
  if (kind == FIELD_TXT) {
    // A text row opens even when read-only.
    Editor.CreateCtrl(EMB_EDIT_TEXT, rc, this, true);
    Editor.SetWindowText(static_cast<T_FIELD_TXT*>(h)->Val);
    return;
  }
  if (kind == FIELD_CHOICE) {
    auto* c = static_cast<T_FIELD_CHOICE*>(h);
    if (!c->pVal || c->ReadOnly) return;
    // Picking a line involves no typing, and OnEditEnd ignores an end while Changed is 0.
    Editor.Changed = 1;
    Editor.CreatePopupList(rc, this, true, c->Items, c->ItemCount, c->pVal->Cur);
    return;
  }
  if (!IsNumKind(kind)) return;
  auto* n = static_cast<T_FIELD_NUM*>(h);
  if (!n->pVal || n->ReadOnly) return;
  Editor.CreateCtrl(kind == FIELD_IP ? EMB_EDIT_IP : EMB_EDIT_DIGITS, rc, this, true);
  SetTextA(Editor, n->Txt);
}

LRESULT cExListBox::OnEditEnd(WPARAM key, LPARAM index) {
  if (!Editor.Changed) return 1;  // nothing typed: the editor stays open
  Editor.Changed = 0;
  T_FIELD_HEAD* h = (EditRow >= 0 && EditRow < GetCount()) ? reinterpret_cast<T_FIELD_HEAD*>(GetItemData(EditRow)) : nullptr;
  // Escape, or an end without a chosen line, skips the storing but still closes the editor below.
  if (h && key != 27 && index != -1) {
    if (h->Type == FIELD_TXT) {
      auto* t = static_cast<T_FIELD_TXT*>(h);
      // Stored as the new text beside the current one. An empty text gives length 0, and DrawItem
      // then shows the current value again.
      t->NewValLen = ::GetWindowTextW(Editor.m_hWnd, t->NewVal, FIELD_TXT_LEN);
    } else if (h->Type == FIELD_CHOICE) {
      auto* c = static_cast<T_FIELD_CHOICE*>(h);
      if (::IsWindow(Editor.Popup.m_hWnd) && c->pVal) c->pVal->New = (index == c->pVal->Cur) ? -1 : static_cast<LONG>(index);
    } else if (IsNumKind(h->Type)) {
      auto* n = static_cast<T_FIELD_NUM*>(h);
      char text[FIELD_NUM_TXT_LEN] = {};
      Editor.GetWindowTextA(text, FIELD_NUM_TXT_LEN);
      if (n->pVal) {
        n->pVal->New = ParseFieldVal(h->Type, text);
        if (n->pVal->New == n->pVal->Cur) {
          n->pVal->New = -1;
        } else if (n->pVal->New != -1) {
          // Reached only for a real change: a parse result of -1 means no new value and leaves the
          // shown text alone.
          std::memcpy(n->Txt, text, sizeof(n->Txt));
          n->Txt[FIELD_NUM_TXT_LEN - 1] = 0;
          n->TxtLen = static_cast<LONG>(std::strlen(n->Txt));
          // Clearing the selection by message raises no LBN_SELCHANGE, so this does not open an
          // editor again.
          SetCurSel(-1);
        }
      }
    }
  }
  // Last, because the branches above still read from the editor's windows.
  Editor.DestroyWindow();
  return 1;
}

LRESULT cExListBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Sending this message opens the editor of the current row as a click would. The column test in
  // OnSelChange still applies, with the last recorded x.
  if (message == LB_SETSEL) {
    CListBox::DefWindowProc(message, wParam, lParam);
    OnSelChange();
    return 1;
  }
  if (message == WM_EDIT_END) return OnEditEnd(wParam, lParam);
  return CListBox::DefWindowProc(message, wParam, lParam);
}

// Writes the text of each number row from its linked pair, the pending value before the current
// one: Cur 10 and New 25 show 25, and with both at -1 the text is empty. Types up to FIELD_CHOICE
// are skipped because they have no such text.
void cExListBox::FormatVals() {
  for (int i = 0; Rows && i < RowCount; ++i) {
    T_FIELD_HEAD* h = Rows[i];
    if (!h || h->Type <= FIELD_CHOICE) continue;
    auto* n = static_cast<T_FIELD_NUM*>(h);
    if (n->pVal && n->pVal->New != -1) {
      n->TxtLen = FormatFieldVal(h->Type, n->pVal->New, n->Txt);
    } else if (n->pVal && n->pVal->Cur != -1) {
      n->TxtLen = FormatFieldVal(h->Type, n->pVal->Cur, n->Txt);
    } else {
      n->Txt[0] = 0;
      n->TxtLen = 0;
    }
  }
}

void cExListBox::ClearVals() {
  for (int i = 0; Rows && i < RowCount; ++i) {
    T_FIELD_HEAD* h = Rows[i];
    if (!h) continue;
    if (h->Type == FIELD_TXT) {
      auto* t = static_cast<T_FIELD_TXT*>(h);
      t->Val[0] = 0;
      t->ValLen = 0;
    } else if (h->Type == FIELD_CHOICE) {
      auto* c = static_cast<T_FIELD_CHOICE*>(h);
      if (c->pVal) c->pVal->Cur = c->pVal->New = -1;
    } else if (IsNumKind(h->Type)) {
      auto* n = static_cast<T_FIELD_NUM*>(h);
      // Emptying the text is enough to blank the cell, since DrawItem needs a non-empty one. The
      // linked pair keeps its value, so the next UpdateVals shows it again.
      n->Txt[0] = 0;
      n->TxtLen = 0;
    }
  }
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// To be called after the linked values were changed from outside; it renews texts and picture but
// not row heights. Returns 0 when there is no window.
BOOL cExListBox::UpdateVals() {
  if (!::IsWindow(m_hWnd)) return 0;
  FormatVals();
  return RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void cExListBox::OnSize(UINT, int, int) {
  Default();
  RECT r{};
  // The outer size is read from the window, since the message carries only the client size.
  GetWindowRect(&r);
  WndWidth = r.right - r.left;
  WndHeight = r.bottom - r.top;
}

void cExListBox::OnLButtonDown(UINT, POINT pt) {
  if (GetCount() == 0) return;
  // Recorded before the default handling, which selects the row and so leads to OnSelChange, where
  // the column is tested.
  LastClickX = pt.x;
  Default();
}

// Repaints the picture's rectangle alone, at once, so that the new ButtonLook shows without
// redrawing the list. The index must be that of an existing row.
void cExListBox::RepaintImg(int index) {
  auto* img = reinterpret_cast<T_FIELD_HEAD*>(GetItemData(index));
  if (!img || img->Type != FIELD_IMG) return;
  RedrawWindow(&static_cast<cFieldImg*>(img)->ImgRect, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void cExListBox::OnMouseMove(UINT, POINT pt) {
  if (GetCount() == 0) return;
  // Small moves are ignored so that a picture does not flicker at its edge: from (100, 50) a move
  // to (107, 57) does nothing, one to (108, 50) is looked at.
  if (std::abs(pt.x - HoverLastX) <= kHoverSlack && std::abs(pt.y - HoverLastY) <= kHoverSlack) return;
  // A selection made without a click is therefore judged by the column the pointer is over.
  LastClickX = pt.x;
  BOOL outside = FALSE;
  const int i = static_cast<int>(ItemFromPoint(pt, outside));
  auto remember = [&] {
    HoverLastX = pt.x;
    HoverLastY = pt.y;
  };
  auto imgOf = [&](int index) -> cFieldImg* {
    auto* h = reinterpret_cast<T_FIELD_HEAD*>(GetItemData(index));
    return (h && h->Type == FIELD_IMG) ? static_cast<cFieldImg*>(h) : nullptr;
  };
  // The pointer has left the row of the highlighted picture. This move only restores that picture;
  // the new row is looked at in a later one.
  if (HoverRow != -1 && HoverRow != i) {
    if (cFieldImg* old = imgOf(HoverRow)) old->ButtonLook = 0;
    RepaintImg(HoverRow);
    HoverRow = -1;
    remember();
    return;
  }
  if (cFieldImg* img = imgOf(i)) {
    const RECT& r = img->ImgRect;
    // All four edges count as inside.
    const bool inside = pt.x >= r.left && pt.x <= r.right && pt.y >= r.top && pt.y <= r.bottom;
    if (inside && !img->ButtonLook) {
      img->ButtonLook = 1;
      RepaintImg(i);
      HoverRow = i;
      remember();
    } else if (!inside && img->ButtonLook) {
      img->ButtonLook = 0;
      RepaintImg(i);
      HoverRow = -1;
      remember();
    }
    return;
  }
  if (HoverRow != -1) {
    cFieldImg* old = imgOf(HoverRow);
    if (old && old->ButtonLook) {
      old->ButtonLook = 0;
      RepaintImg(HoverRow);
      HoverRow = -1;
      remember();
    }
  }
}

// ---- cExDateTimeCntrl -------------------------------------------------------------------------------
void cExDateTimeCntrl::PreSubclassWindow() {
  DATETIMEPICKERINFO info{};
  info.cbSize = sizeof(info);
  // The structure starts zeroed, so the handles stay 0 if the control does not fill them in.
  SendMessage(DTM_GETDATETIMEPICKERINFO, 0, reinterpret_cast<LPARAM>(&info));
  m_hEdit = info.hwndEdit;
  m_hUpDown = info.hwndUD;
  m_hDropDown = info.hwndDropDown;
  CDateTimeCtrl::PreSubclassWindow();
  RECT r{};
  GetWindowRect(&r);
  // Grows the control by 15 pixels each way, so 100 x 20 becomes 115 x 35. Each binding adds this
  // again.
  SetWindowPos(nullptr, 0, 0, r.right - r.left + 15, r.bottom - r.top + 15, SWP_NOMOVE | SWP_NOZORDER);
}
