// The client's report list and its header: the row height from the font, whole-row kinds and
// per-cell callbacks as they show on the screen, which rows reach the cell painter, columns
// outside the painted area skipped, the one- and two-line header and where the rows begin,
// and the flicker-free mode (buffered painting, redraw switched off around horizontal
// scrolling only).
#include <vector>

#include "platform/ui/ui_internal.h"
#include "prj/gui/cntrls/headerctrlex.h"
#include "prj/gui/cntrls/listctrlex.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Records the redraw switches the list's handling goes through.
class RecList : public cExList {
 public:
  std::vector<WPARAM> redraws;
  LRESULT DefWindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_SETREDRAW) redraws.push_back(w);
    return cExList::DefWindowProc(m, w, l);
  }
};

struct Page {
  CWnd dlg;
  RecList list;
  explicit Page(int w = 360, int h = 220) {
    dlg.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{30, 30, 30 + w + 20, 30 + h + 20}, nullptr, 0);
    ui_test::Pump();
    const HWND lv = CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE, 10, 10, w, h, dlg.m_hWnd, 1100, nullptr,
                                    nullptr);
    list.SubclassWindow(lv);
  }
  ~Page() { dlg.DestroyWindow(); }
  void Columns() {
    list.InsertColumn(0, u"Время", LVCFMT_LEFT, 100);
    list.InsertColumn(1, u"Событие", LVCFMT_LEFT, 120);
    list.InsertColumn(2, u"Сотрудник", LVCFMT_LEFT, 120);
  }
  QImage Shot() {
    list.RedrawWindow();
    ui_test::Pump();
    return ui_test::Shown(dlg.m_hWnd);
  }
  QColor At(const QImage& img, int x, int row) {
    RECT r{};
    list.GetItemRect(row, &r, LVIR_BOUNDS);
    return QColor(img.pixel(10 + x, 10 + (r.top + r.bottom) / 2));
  }
};

UINT g_extra = 0;
void AddExtra(UINT* h) { *h += g_extra; }

// The row height is the font's character height and external leading + 10, unless the owner's
// measure callback changes it; it is forgotten with the window.
TEST(ExList, RowHeightFollowsTheFont) {
  Page p;
  p.Columns();
  p.list.InsertItem(0, u"a");
  p.list.InsertItem(1, u"b");
  p.list.SetListFont(Layout.hFontList);
  HDC dc = GetDC(0);
  SelectObject(dc, Layout.hFontList);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  ReleaseDC(0, dc);
  EXPECT_EQ(p.list.m_nRowHeight, tm.tmHeight + tm.tmExternalLeading + 10);
  RECT a{}, b{};
  p.list.GetItemRect(0, &a, LVIR_BOUNDS);
  p.list.GetItemRect(1, &b, LVIR_BOUNDS);
  EXPECT_EQ(b.top - a.top, p.list.m_nRowHeight);
  g_extra = 4;
  p.list.m_pOnMeasureItem = &AddExtra;
  p.list.SetListFont(Layout.hFontList);
  p.list.GetItemRect(1, &b, LVIR_BOUNDS);
  EXPECT_EQ(b.top - a.top, p.list.m_nRowHeight + 4);
  p.list.DestroyWindow();
  EXPECT_EQ(p.list.m_nRowHeight, 0);
}

std::vector<std::pair<int, int>> g_painted;  // (item, column) the cell painter was asked for
std::vector<COLORREF> g_textIn;              // the text colour the colour callback was given
int DrawCell(cExList*, int item, int col, DWORD_PTR, HDC, RECT*, RECT*) {
  g_painted.emplace_back(item, col);
  return 0;
}
HBRUSH g_red = nullptr;
bool CellColor(int, int col, DWORD_PTR, HBRUSH* brush, COLORREF* text) {
  g_textIn.push_back(*text);
  if (col != 1) return false;
  *brush = g_red;
  *text = RGB(0, 0, 200);
  return true;
}

// Whole-row kinds fill the row with their brush; ordinary rows are white unless the colour
// callback gives a brush for a cell (that cell only), and the text colour it sets stays for
// the following cells of the row; rows with data reach the cell painter instead.
TEST(ExList, RowKindsAndCellCallbacks) {
  Page p;
  p.Columns();
  p.list.SetListFont(Layout.hFontList);
  const DWORD_PTR kinds[] = {0, LIST_ROW_CENTRED, LIST_ROW_MARKED, LIST_ROW_TITLE, 42};
  for (int i = 0; i < 5; ++i) {
    p.list.InsertItemData(i, u"12:00", kinds[i]);
    p.list.SetItemText(i, 1, u"Вход");
  }
  g_red = CreateSolidBrush(RGB(230, 40, 40));
  p.list.m_pGetCellColor = &CellColor;
  p.list.m_pDrawCell = &DrawCell;
  p.Shot();
  g_painted.clear();
  g_textIn.clear();
  p.list.RedrawWindow();
  const QImage img = ui_test::Shown(p.dlg.m_hWnd);
  EXPECT_EQ(p.At(img, 50, 0), QColor(255, 255, 255));
  EXPECT_EQ(p.At(img, 100 + 60, 0), QColor(230, 40, 40));
  EXPECT_EQ(p.At(img, 220 + 60, 0), QColor(255, 255, 255));
  EXPECT_EQ(p.At(img, 300, 1), QColor(255, 255, 255));
  EXPECT_EQ(p.At(img, 300, 2), Q(Layout.clr_Yellow));
  EXPECT_EQ(p.At(img, 300, 3), Q(Layout.clr_List_hdr_bck));
  // Only the row with data 42 reaches the painter, every column; row 0 only the colours.
  EXPECT_EQ(g_painted, (std::vector<std::pair<int, int>>{{4, 0}, {4, 1}, {4, 2}}));
  ASSERT_EQ(g_textIn.size(), 3u);
  EXPECT_EQ(g_textIn[0], Layout.clr_LB_txt);
  EXPECT_EQ(g_textIn[2], RGB(0, 0, 200));  // carried from column 1
  DeleteObject(g_red);
}

// Columns wholly outside the context's clip box are skipped (the first one never is).
TEST(ExList, ColumnsOutsideTheClipBoxAreSkipped) {
  Page p;
  p.Columns();
  p.list.InsertItemData(0, u"x", 42);
  p.list.m_pDrawCell = &DrawCell;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(nullptr, 400, 40);
  SelectObject(mem, bm);
  IntersectClipRect(mem, 230, 0, 330, 40);
  DRAWITEMSTRUCT dis{ODT_LISTVIEW, 1100, 0, ODA_DRAWENTIRE, 0, p.list.m_hWnd, mem, RECT{0, 0, 340, 30}, 42};
  g_painted.clear();
  p.list.DrawItem(&dis);
  EXPECT_EQ(g_painted, (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}}));
  DeleteDC(mem);
  DeleteObject(bm);
}

// The header is "Wy" (or two lines of it) high + 14; its window is 1 pixel right and 2 taller
// than the band the list keeps for it; the rows begin at its measured height.
TEST(HeaderCtrlEx, HeightsAndRowsBelow) {
  for (int lines : {0, 1}) {
    Page p;
    CHeaderCtrlEx hdr(lines);
    HDC dc = GetDC(0);
    SelectObject(dc, hdr.m_pFont);
    RECT m{0, 0, 0, 0};
    DrawTextW(dc, lines ? u"Wy\r\nWy" : u"Wy", -1, &m, DT_CALCRECT | DT_EDITCONTROL);
    ReleaseDC(0, dc);
    EXPECT_EQ(hdr.m_nHeight, m.bottom + 14);
    hdr.SubclassWindow(p.list.GetHeaderCtrl()->m_hWnd);
    p.Columns();
    p.list.InsertItem(0, u"a");
    RECT hr{}, lr{}, row{};
    hdr.GetWindowRect(&hr);
    p.list.GetWindowRect(&lr);
    p.list.GetItemRect(0, &row, LVIR_BOUNDS);
    EXPECT_EQ(hr.left - lr.left, 1);
    EXPECT_EQ(hr.bottom - hr.top, hdr.m_nHeight + 2);
    EXPECT_EQ(row.top, hdr.m_nHeight);
  }
}

// Owner-drawn header items are filled with the list-header colour, their last pixel column
// left to the header's ground.
TEST(HeaderCtrlEx, OwnerDrawnItems) {
  Page p;
  CHeaderCtrlEx hdr;
  hdr.SubclassWindow(p.list.GetHeaderCtrl()->m_hWnd);
  p.Columns();
  for (int i = 0; i < 3; ++i) {
    HDITEMW hi{};
    hi.mask = HDI_FORMAT;
    hi.fmt = HDF_OWNERDRAW;
    hdr.SetItem(i, &hi);
  }
  const QImage img = p.Shot();
  EXPECT_EQ(QColor(img.pixel(10 + 1 + 50, 10 + 3)), Q(Layout.clr_List_hdr_bck));
  EXPECT_NE(QColor(img.pixel(10 + 1 + 99, 10 + 3)), Q(Layout.clr_List_hdr_bck));
}

bool g_memoryDc = false;
int CheckDc(cExList*, int, int, DWORD_PTR, HDC dc, RECT*, RECT*) {
  g_memoryDc = dc->Data()->kind == DcData::Memory;
  return 0;
}

// Flicker-free mode: painting goes through an off-screen bitmap, the erase erases nothing,
// and only horizontal scrolling switches redrawing off (and on again) around the list's own
// handling; a vertical LVM_SCROLL takes the ordinary path.
TEST(ExList, FlickerFreeMode) {
  Page p(200, 120);
  p.list.m_bNoFlicker = true;
  p.Columns();
  for (int i = 0; i < 20; ++i) p.list.InsertItemData(i, u"row", 42);
  p.list.m_pDrawCell = &CheckDc;
  p.Shot();
  EXPECT_TRUE(g_memoryDc);

  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(nullptr, 4, 4);
  SelectObject(mem, bm);
  RECT all{0, 0, 4, 4};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(mem, &all, red);
  EXPECT_EQ(p.list.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0), 1);
  EXPECT_EQ(GetPixel(mem, 1, 1), RGB(255, 0, 0));
  DeleteDC(mem);
  DeleteObject(bm);
  DeleteObject(red);

  p.list.redraws.clear();
  p.list.Scroll(SIZE{0, 30});
  EXPECT_TRUE(p.list.redraws.empty());
  p.list.Scroll(SIZE{40, 0});
  EXPECT_EQ(p.list.redraws, (std::vector<WPARAM>{FALSE, TRUE}));
  EXPECT_EQ(p.list.GetScrollPos(SB_HORZ), 40);
  p.list.redraws.clear();
  ui_test::Key(p.list.m_hWnd, Qt::Key_Right);
  EXPECT_EQ(p.list.redraws, (std::vector<WPARAM>{FALSE, TRUE}));
  p.list.ShowWindow(SW_HIDE);
  p.list.redraws.clear();
  p.list.Scroll(SIZE{-20, 0});
  EXPECT_TRUE(p.list.redraws.empty());  // not visible: the ordinary path
}

}  // namespace
