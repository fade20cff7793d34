// The table as a person uses it: cell selection by click (never the caption column, nothing
// below the rows), the colours of state and colour modes read back from the screen, the right
// click that copies a cell's number to the clipboard with the cell marked meanwhile, the copy
// rule, the clipboard failures, Enter kept from the dialog, and SelectCell's bounds.
#include <QClipboard>
#include <QGuiApplication>
#include <functional>

#include "platform/base/clock.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/ui_app.h"
#include "prj/gui/cntrls/tblcntrl.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

enum : UINT { IDD_TBL = 7300, ID_TBL = 20 };
const DLGTEMPLATE_T kTpl{IDD_TBL, 0, 0, 260, 140, WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
                         {{"SysListView32", ID_TBL, "", 5, 5, 250, 100, WS_VISIBLE | WS_TABSTOP, 0},
                          {"Button", IDOK, "OK", 200, 115, 50, 16, WS_VISIBLE | BS_DEFPUSHBUTTON, 0}}};
struct Reg {
  Reg() { ui::RegisterDialogTemplate(&kTpl); }
} kReg;

class Page : public CDialog {
 public:
  cTblCntrl tbl;
  int oks = 0;
  Page() : CDialog(IDD_TBL) {}
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, ID_TBL, tbl); }
  void OnOK() override { ++oks; }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    tbl.InsertColumn(0, u"Линия", LVCFMT_LEFT, 60);
    for (int c = 1; c <= 4; ++c) tbl.InsertColumn(c, u"К", LVCFMT_LEFT, 40);
    const DWORD_PTR states[] = {0x01020001, 0x00000101};  // columns 1-4: (1,0,2,1) and (1,1,0,0)
    for (int r = 0; r < 2; ++r) {
      tbl.InsertItem(r, r ? u"2" : u"1");
      tbl.SetItemData(r, states[r]);
      for (int c = 1; c <= 4; ++c) tbl.SetItemInt(r, c, 10 * r + c);
    }
    tbl.SetItemText(0, 1, u"№ 0042 ");
    tbl.SetItemText(0, 3, u"12-34 мс");
    tbl.SetItemText(1, 3, u"нет");
    return TRUE;
  }
  RECT Cell(int r, int c) {
    RECT rc{};
    tbl.GetSubItemRect(r, c, c == 0 ? LVIR_LABEL : LVIR_BOUNDS, &rc);  // the bounds of sub-item 0 are the row's
    return rc;
  }
  void ClickCell(int r, int c) {
    const RECT rc = Cell(r, c);
    ui_test::Click(tbl.m_hWnd, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  }
  QColor CellBack(const QImage& img, int r, int c) {
    const RECT rc = Cell(r, c);
    RECT dw{};
    GetWindowRect(&dw);
    POINT o{0, 0};
    ::ClientToScreen(tbl.m_hWnd, &o);
    return QColor(img.pixel(o.x - dw.left + rc.right - 4, o.y - dw.top + rc.top + 3));
  }
  QImage Shot() {
    tbl.RedrawWindow();
    ui_test::Pump();
    return ui_test::Shown(m_hWnd);
  }
};

TEST(TableCopy, DigitsPart) {
  struct Case {
    std::u16string in, out;
  } cases[] = {{u"№ 0042 ", u"0042"}, {u"12-34 мс", u"12-34"}, {u"нет", u""}, {u"", u""}, {u"7", u"7"},
               {u"-5.5 В", u"5.5"}, {u"v1.2.3b", u"1.2.3"}};
  for (const Case& c : cases) EXPECT_EQ(CellDigits(c.in), c.out);
}

// A click selects its cell; column 0 and the space below the rows leave the selection as it was.
TEST(Table, ClickSelectsCells) {
  Page p;
  ASSERT_TRUE(p.Create(IDD_TBL));
  ui_test::Pump();
  p.ClickCell(1, 2);  // no callback set: nothing to call
  EXPECT_EQ(p.tbl.m_nSelRow, 1);
  int calls = 0, seenRow = -1, seenCol = -1;
  p.tbl.m_OnCellSel = [&] {
    ++calls;
    seenRow = p.tbl.m_nSelRow;
    seenCol = p.tbl.m_nSelCol;
  };
  p.ClickCell(0, 3);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seenRow, 0);  // called after the selection, which it can read
  EXPECT_EQ(seenCol, 3);
  p.ClickCell(1, 2);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(p.tbl.m_nSelRow, 1);
  EXPECT_EQ(p.tbl.m_nSelCol, 2);
  EXPECT_EQ(p.tbl.m_SelData, 0x00000101u);
  p.ClickCell(0, 0);
  EXPECT_EQ(p.tbl.m_nSelRow, 1);
  ui_test::Click(p.tbl.m_hWnd, 100, 150);
  EXPECT_EQ(p.tbl.m_nSelCol, 2);
  EXPECT_EQ(calls, 2);  // clicks that selected nothing do not call it
  p.DestroyWindow();
  EXPECT_EQ(p.tbl.m_nSelRow, -1);
}

// State mode: the caption column is always the off colour; a selected cell shows the
// selection colour unless its state byte is 0; state 2 writes in the mark colour.
// Colour mode: the row's data is its background.
TEST(Table, StateAndColourModes) {
  Page p;
  ASSERT_TRUE(p.Create(IDD_TBL));
  ui_test::Pump();
  p.ClickCell(0, 1);
  QImage img = p.Shot();
  EXPECT_EQ(p.CellBack(img, 0, 0), Q(Layout.clr_Tbl_Off_bck));
  EXPECT_EQ(p.CellBack(img, 0, 1), Q(Layout.clr_Tbl_Sel_bck));
  EXPECT_EQ(p.CellBack(img, 0, 4), Q(Layout.clr_Tbl_bck));
  p.ClickCell(0, 2);  // state 0: selected but not shown so
  img = p.Shot();
  EXPECT_EQ(p.tbl.m_nSelCol, 2);
  EXPECT_EQ(p.CellBack(img, 0, 2), Q(Layout.clr_Tbl_bck));
  EXPECT_EQ(p.CellBack(img, 0, 1), Q(Layout.clr_Tbl_bck));

  p.tbl.m_bRowColors = TRUE;
  p.tbl.SetItemData(1, RGB(0xC0, 0xE0, 0xC0));
  p.tbl.SetItemData(0, 0);
  img = p.Shot();
  EXPECT_EQ(p.CellBack(img, 1, 3), QColor(0xC0, 0xE0, 0xC0));
  EXPECT_EQ(p.CellBack(img, 0, 3), Q(Layout.clr_Tbl_bck));
  p.DestroyWindow();
}

void JournalRule(int, int col, int, bool* ok) { *ok = col == 1 || col == 3; }

// A clock whose first sleep takes a picture: what the table shows while the copy waits.
class PictureClock : public ManualClock {
 public:
  std::function<void()> atFirstSleep;
  void SleepMs(DWORD ms) override {
    if (atFirstSleep) {
      auto f = std::move(atFirstSleep);
      atFirstSleep = nullptr;
      f();
    }
    ManualClock::SleepMs(ms);
  }
};

// A right click copies the cell's digits and marks the cell while the copy waits; a column
// the owner's rule refuses copies nothing and shows no mark; no rule, no copy.
TEST(Table, RightClickCopiesTheCellsNumber) {
  Page p;
  ASSERT_TRUE(p.Create(IDD_TBL));
  ui_test::Pump();
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  const RECT c01 = p.Cell(0, 1);
  ui_test::RightClick(p.tbl.m_hWnd, (c01.left + c01.right) / 2, (c01.top + c01.bottom) / 2);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));  // no rule installed

  p.tbl.m_pCanCopy = &JournalRule;
  PictureClock clock;
  QColor marked;
  clock.atFirstSleep = [&] {
    ui::PumpPaintOnly();
    marked = p.CellBack(ui_test::Shown(p.m_hWnd), 0, 1);
  };
  SetClock(&clock);
  const std::uint64_t t0 = clock.MonotonicMs();
  ui_test::RightClick(p.tbl.m_hWnd, (c01.left + c01.right) / 2, (c01.top + c01.bottom) / 2);
  EXPECT_GE(clock.MonotonicMs() - t0, 1500u);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0042"));
  EXPECT_EQ(marked, Q(Layout.clr_Yellow));
  EXPECT_EQ(p.tbl.m_nMarkRow, -1);

  const RECT c03 = p.Cell(0, 3);
  ui_test::RightClick(p.tbl.m_hWnd, (c03.left + c03.right) / 2, (c03.top + c03.bottom) / 2);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("12-34"));
  const RECT c13 = p.Cell(1, 3);
  ui_test::RightClick(p.tbl.m_hWnd, (c13.left + c13.right) / 2, (c13.top + c13.bottom) / 2);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());  // no digits: an empty text

  QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
  clock.atFirstSleep = [&] { ADD_FAILURE() << "a refused cell waits"; };
  const RECT c02 = p.Cell(0, 2);
  ui_test::RightClick(p.tbl.m_hWnd, (c02.left + c02.right) / 2, (c02.top + c02.bottom) / 2);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
  ui_test::RightClick(p.tbl.m_hWnd, 100, 150);  // below the rows
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
  SetClock(nullptr);
  p.DestroyWindow();
}

// A clipboard that cannot be opened is reported to the user; a refused hand-over is a failure
// too (nothing was copied), without a box.
TEST(Table, ClipboardFailures) {
  ui_test::MessageBoxRecorder rec(&toolkit_test::ReadInfo);
  EXPECT_TRUE(CopyToClipboard(u"15", 0));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("15"));
  ui::SetClipboardFailures(true, false);
  EXPECT_FALSE(CopyToClipboard(u"16", 0));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("15"));
  ui::SetClipboardFailures(false, true);
  EXPECT_FALSE(CopyToClipboard(u"17", 2));
  ui::SetClipboardFailures(false, false);
  ASSERT_EQ(rec.Records().size(), 1u);
  EXPECT_EQ(rec.Records()[0].text, u"Не удалось открыть буфер обмена");
  EXPECT_EQ(rec.Records()[0].caption, u"Системная ошибка");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());  // emptied before the refused hand-over
  EXPECT_TRUE(OpenClipboard(0));  // and closed again after it
  CloseClipboard();
}

// Enter in the table never presses the dialog's default button; SelectCell does nothing until
// the owner sets the last row, and keeps the column within the last column.
TEST(Table, EnterAndSelectCell) {
  Page p;
  ASSERT_TRUE(p.Create(IDD_TBL));
  ui_test::Pump();
  p.tbl.SetFocus();
  ui_test::Key(p.tbl.m_hWnd, Qt::Key_Return);
  EXPECT_EQ(p.oks, 0);
  p.tbl.SelectCell(1, 1);
  EXPECT_EQ(p.tbl.m_nSelRow, -1);
  p.tbl.m_nLastRow = 1;
  p.tbl.m_nLastCol = 2;
  p.tbl.SelectCell(1, 3);
  EXPECT_EQ(p.tbl.m_nSelRow, 1);
  EXPECT_EQ(p.tbl.m_nSelCol, -1);
  p.tbl.SelectCell(0, 2);
  EXPECT_EQ(p.tbl.m_nSelCol, 2);
  EXPECT_EQ(p.tbl.m_SelData, 0x01020001u);
  p.DestroyWindow();
}

}  // namespace
