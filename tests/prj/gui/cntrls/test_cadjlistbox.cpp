// The choice list as a person uses it: where it opens beside its cell, which line and which
// key it reports to the window that opened it (and that a list opened again starts without
// a line), the popup type's height rule, callback and closing, the key log lines, and the
// drop-down list of plain texts under an anchor.
#include <vector>

#include "prj/gui/cntrls/cadjlistbox.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

struct End {
  WPARAM key;
  LPARAM index;
  bool operator==(const End& o) const { return key == o.key && index == o.index; }
};

class Owner : public CWnd {
 public:
  std::vector<End> ends;
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_APP + 1) {
      ends.push_back(End{w, l});
      return 1;
    }
    return CWnd::WindowProc(m, w, l);
  }
};

constexpr DWORD kStyle = WS_VISIBLE | WS_BORDER | LBS_WANTKEYBOARDINPUT | LBS_OWNERDRAWVARIABLE | LBS_NOTIFY;

struct Fixture {
  Owner owner;
  cAdjListBox list;
  T_LIST_ITEM items[4] = {{u"не определено", 13, 0}, {u"скрыто", 6, -1}, {u"батарея исправна", 16, 0},
                          {u"низкий уровень заряда", 21, 0}};
  Fixture() {
    owner.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{100, 100, 400, 300}, nullptr, 0);
    ui_test::Pump();
    list.NotifyMsg = WM_APP + 1;
  }
  ~Fixture() { owner.DestroyWindow(); }
  // Opens the list under (or over) a cell of the owner, as the embedded editor does.
  bool Open(RECT cell) {
    return list.CreateList(items, 4, 0, cell.top, kStyle, RECT{cell.left, cell.bottom, cell.right, cell.bottom + cell.top},
                           &owner, 5000);
  }
  RECT Rect() const {
    RECT r{};
    ::GetWindowRect(list.m_hWnd, &r);
    ::ScreenToClient(owner.m_hWnd, reinterpret_cast<POINT*>(&r));
    ::ScreenToClient(owner.m_hWnd, reinterpret_cast<POINT*>(&r) + 1);
    return r;
  }
};

// Below the cell when the lines fit in the owner, directly above it when they do not; lines
// with Mark -1 are left out; each line is the text's height at the list's width + 8.
TEST(AdjListBox, OpensBelowOrAboveTheCell) {
  for (const RECT cell : {RECT{10, 10, 210, 34}, RECT{10, 150, 210, 174}}) {
    Fixture f;
    ASSERT_TRUE(f.Open(cell));
    EXPECT_EQ(f.list.GetCount(), 3);
    const RECT r = f.Rect();
    EXPECT_EQ(r.bottom - r.top, f.list.ItemsHeight + 2);  // thin border
    EXPECT_EQ(f.list.GetItemHeight(0) * 3, f.list.ItemsHeight);
    if (cell.top == 10) EXPECT_EQ(r.top, cell.bottom);
    else EXPECT_EQ(r.bottom, cell.top);
    EXPECT_EQ(r.left, cell.left);
    EXPECT_EQ(r.right, cell.right);
    EXPECT_EQ(::GetFocus(), f.list.m_hWnd);
  }
}

// The list opens without a line: Enter then reports -1; Esc always -1; a taken line is
// reported by the index of its record in the table (a hidden line does not shift it).
TEST(AdjListBox, ReportsKeyAndLine) {
  Fixture f;
  ASSERT_TRUE(f.Open(RECT{10, 10, 210, 34}));
  EXPECT_EQ(f.list.GetCurSel(), -1);
  ui_test::Key(f.list.m_hWnd, Qt::Key_Return);
  EXPECT_EQ(f.owner.ends, (std::vector<End>{{13, -1}}));
  f.owner.ends.clear();
  ui_test::Key(f.list.m_hWnd, Qt::Key_Down);
  ui_test::Key(f.list.m_hWnd, Qt::Key_Down);
  ui_test::Key(f.list.m_hWnd, Qt::Key_Escape);
  ui_test::Key(f.list.m_hWnd, Qt::Key_Return);
  EXPECT_EQ(f.owner.ends, (std::vector<End>{{27, -1}, {13, 2}}));
  f.owner.ends.clear();
  RECT line{};
  f.list.GetItemRect(2, &line);
  ui_test::Click(f.list.m_hWnd, 20, (line.top + line.bottom) / 2);
  EXPECT_EQ(f.owner.ends, (std::vector<End>{{13, 3}}));
  EXPECT_EQ(f.list.CurSel, 2);
  EXPECT_EQ(f.list.CurData, reinterpret_cast<LONG_PTR>(&f.items[3]));
}

// A list opened again by the same object starts without a line: the previous list's line is
// never reported for it.
TEST(AdjListBox, ReopenedListHasNoStaleLine) {
  Fixture f;
  ASSERT_TRUE(f.Open(RECT{10, 10, 210, 34}));
  ui_test::Key(f.list.m_hWnd, Qt::Key_Down);
  EXPECT_EQ(f.list.CurSel, 0);
  f.list.DestroyWindow();
  ASSERT_TRUE(f.Open(RECT{10, 10, 210, 34}));
  f.owner.ends.clear();
  ui_test::Key(f.list.m_hWnd, Qt::Key_Return);
  EXPECT_EQ(f.owner.ends, (std::vector<End>{{13, -1}}));
}

// Losing the focus to a window ends the choice with 27 and the current line; a focus loss
// that names no window leaves the list open and silent.
TEST(AdjListBox, FocusLoss) {
  Fixture f;
  CEdit other;
  other.Create(WS_VISIBLE, RECT{10, 170, 100, 190}, &f.owner, 9);
  ASSERT_TRUE(f.Open(RECT{10, 10, 210, 34}));
  ui_test::Key(f.list.m_hWnd, Qt::Key_Down);
  f.owner.ends.clear();
  ::SetFocus(0);
  EXPECT_TRUE(f.owner.ends.empty());
  f.list.SetFocus();
  other.SetFocus();
  EXPECT_EQ(f.owner.ends, (std::vector<End>{{27, 0}}));
}

// Every key in the list writes two entries (down and up), Tab a third.
TEST(AdjListBox, KeyLogLines) {
  Fixture f;
  ASSERT_TRUE(f.Open(RECT{10, 10, 210, 34}));
  std::string log = toolkit_test::LogDuring([&] {
    LOG_MSSG("== keys ==");
    ui_test::Key(f.list.m_hWnd, Qt::Key_Down);
    ui_test::Key(f.list.m_hWnd, Qt::Key_Tab);
  });
  log = log.substr(log.rfind("== keys =="));  // the open copies an earlier log's head first
  EXPECT_EQ(toolkit_test::CountOf(log, "cAdjListBox\xFE  WM_KEYUP: 40   40"), 2u);
  EXPECT_EQ(toolkit_test::CountOf(log, "cAdjListBox\xFE  WM_KEYUP: 9   9"), 2u);
  EXPECT_EQ(toolkit_test::CountOf(log, "WM_KEYDOWN return"), 1u);
}

// A derived popup list (the per-person day list): lines of 16 pixels.
class DayList : public cAdjListBox {
 public:
  void MeasureItem(MEASUREITEMSTRUCT* mis) override { mis->itemHeight = 16; }
};

std::vector<void*> g_chosen;
void Chosen(void* item) { g_chosen.push_back(item); }

// The popup type wants n lines and half a line; a list taller than its owner keeps 5 pixels
// inside both edges; a shorter one is centred where it opens and kept inside; Enter and a
// double click hand the line to the callback; Esc closes the list.
TEST(AdjListBox, PopupType) {
  Owner owner;
  ASSERT_TRUE(owner.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{100, 100, 400, 300}, nullptr, 0));
  CWnd popup;
  ASSERT_TRUE(popup.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{120, 200, 320, 260}, &owner, 0));
  struct Case {
    int lines;
    LONG posY;
    LONG wantHeight, wantY;
  } cases[] = {{20, 200, 190, 105}, {5, 150, 88, 106}, {5, 290, 88, 300 - 5 - 88}};
  for (const Case& c : cases) {
    DayList list;
    list.Type = AdjListBox_TYPE_POPUP;
    list.OwnerWnd = owner.m_hWnd;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_OWNERDRAWVARIABLE | LBS_NOTIFY, RECT{0, 0, 180, 40}, &popup, 1));
    for (int i = 0; i < c.lines; ++i) list.SendMessage(LB_ADDSTRING, 0, static_cast<LPARAM>(1000 + i));
    list.PosX = 0;
    list.PosY = c.posY;
    list.Update(0);
    EXPECT_EQ(list.ItemsHeight, c.lines * 16 + 8) << c.lines;
    EXPECT_EQ(list.WndHeight, c.wantHeight) << c.lines << " at " << c.posY;
    EXPECT_EQ(list.PosY, c.wantY) << c.lines << " at " << c.posY;
  }
  DayList list;
  list.Type = AdjListBox_TYPE_POPUP;
  list.OwnerWnd = owner.m_hWnd;
  list.OnChoose = &Chosen;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_OWNERDRAWVARIABLE | LBS_NOTIFY, RECT{0, 0, 180, 40}, &popup, 1));
  list.SendMessage(LB_ADDSTRING, 0, 7001);
  list.SendMessage(LB_ADDSTRING, 0, 7002);
  list.SetFocus();
  ui_test::Key(list.m_hWnd, Qt::Key_Return);
  EXPECT_TRUE(g_chosen.empty());  // no line yet
  ui_test::DoubleClick(list.m_hWnd, 10, 20);
  ui_test::Key(list.m_hWnd, Qt::Key_Return);
  EXPECT_EQ(g_chosen, (std::vector<void*>{reinterpret_cast<void*>(7002), reinterpret_cast<void*>(7002)}));
  ui_test::Key(list.m_hWnd, Qt::Key_Escape);
  EXPECT_FALSE(::IsWindow(list.m_hWnd));
  owner.DestroyWindow();
}

// The drop-down of plain texts opens under its anchor, or above it when the screen ends.
TEST(CbList, PlacedUnderOrOverTheAnchor) {
  const int S = GetSystemMetrics(SM_CYSCREEN);
  struct Rec {
    WCHAR txt[132];
  } recs[3] = {{u"COM1"}, {u"COM2"}, {u"COM3"}};
  for (const int top : {100, S - 40}) {
    Owner host;
    ASSERT_TRUE(host.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{50, top, 250, top + 24}, nullptr, 0));
    cCbList cb;
    ASSERT_TRUE(cb.CreatePopup(50, top, 250, top + 24, &host, 77));
    EXPECT_FALSE(cb.IsWindowVisible());
    cb.Show(recs, 3, 1);
    EXPECT_TRUE(cb.IsWindowVisible());
    RECT r{};
    cb.GetWindowRect(&r);
    const LONG h = cb.List.ItemsHeight;
    if (top == 100) EXPECT_EQ(r.top, top + 24);
    else EXPECT_EQ(r.top, top - h);
    EXPECT_EQ(r.bottom - r.top, h + 2);
    EXPECT_EQ(cb.List.GetCurSel(), 1);
    host.DestroyWindow();
  }
}

}  // namespace
