// Dialogs and standard controls: templates in dialog units, modal runs with the owner
// disabled, the dialog manager's keys, DDX_Control, buttons (click, owner draw, auto radio)
// and edits (Qt's editor under WM_CHAR filtering).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dwmapi.h"
#include "platform/ui/stop_signals.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "prj/funct/dbg_assert.h"
#include "tests/support/ui/ui_harness.h"
#include "tests/support/ui/x_server.h"

namespace {

struct Env : ::testing::Environment {
  void SetUp() override { ui_test::InitApp(); }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);

enum : UINT { IDD_T = 9001, IDD_BAD = 9002, ID_EDIT = 100, ID_EDIT2 = 101, ID_R1 = 201, ID_R2 = 202, ID_R3 = 203,
              ID_OD = 300, ID_HIDDEN = 301 };

const DLGTEMPLATE_T kTpl{IDD_T, 0, 0, 200, 100, WS_POPUP | WS_VISIBLE | DS_CENTER | DS_SETFONT, 0,
                         "Inter-Regular", 12, "T",
                         {{"Edit", ID_EDIT, "", 10, 10, 80, 12, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
                          {"Edit", ID_EDIT2, "", 10, 26, 80, 12, WS_VISIBLE | WS_TABSTOP, 0},
                          {"Button", ID_R1, "a", 10, 44, 40, 12, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0},
                          {"Button", ID_R2, "b", 60, 44, 40, 12, WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
                          {"Button", ID_R3, "c", 110, 44, 40, 12, WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, 0},
                          {"Button", ID_OD, "od", 10, 60, 40, 14, WS_VISIBLE | BS_OWNERDRAW, 0},
                          {"Static", ID_HIDDEN, "hidden", 60, 60, 40, 14, SS_LEFT, 0},
                          {"Button", IDOK, "OK", 140, 80, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0}}};
struct Reg {
  Reg() { ui::RegisterDialogTemplate(&kTpl); }
} kReg;

class OdButton : public CButton {
 public:
  int draws = 0;
  UINT lastState = 0;
  bool presub = false;
  void PreSubclassWindow() override { presub = true; }
  void DrawItem(DRAWITEMSTRUCT* d) override {
    ++draws;
    lastState = d->itemState;
  }
};

class TestDlg : public CDialog {
 public:
  TestDlg() : CDialog(IDD_T) {}
  OdButton od;
  std::vector<UINT> commands;
  bool ownerEnabledDuringInit = true;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (CWnd* m = AfxGetMainWnd()) ownerEnabledDuringInit = m->IsWindowEnabled();
    return TRUE;
  }
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, ID_OD, od); }
  BOOL OnCommand(WPARAM w, LPARAM l) override {
    commands.push_back(LOWORD(w));
    return CDialog::OnCommand(w, l);
  }
};

// Template rectangles scale with the template font's dialog base units.
TEST(UiDialog, TemplateUnitsFollowTheFont) {
  const SIZE bu = ui::DialogBaseUnits(ui::TemplateFont(&kTpl));
  EXPECT_GT(bu.cx, 3);
  EXPECT_GT(bu.cy, 10);
  const RECT r = ui::DluToPixels(&kTpl, 4, 8, 40, 16);
  EXPECT_EQ(r.left, bu.cx);
  EXPECT_EQ(r.top, bu.cy);
  EXPECT_EQ(r.right - r.left, 10 * bu.cx);
  EXPECT_EQ(r.bottom - r.top, 2 * bu.cy);
}

// MapDialogRect converts by the base units of the dialog's own font, the same as its
// template's controls; LoadStringW gives registered strings cut to the buffer.
TEST(UiDialog, MapDialogRectAndStrings) {
  TestDlg d;
  ASSERT_TRUE(d.Create(IDD_T, nullptr));
  const RECT t = ui::DluToPixels(&kTpl, 0, 1, 6, 9);
  RECT r{0, 1, 6, 10};
  d.MapDialogRect(&r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, t.top);
  EXPECT_EQ(r.right, t.right);
  EXPECT_EQ(r.bottom, ui::DluToPixels(&kTpl, 0, 10, 0, 0).top);
  RECT edit{};
  d.GetDlgItem(ID_EDIT)->GetWindowRect(&edit);
  RECT dlu{10, 10, 90, 22};
  d.MapDialogRect(&dlu);
  EXPECT_EQ(edit.right - edit.left, dlu.right - dlu.left);
  RECT none{};
  EXPECT_FALSE(MapDialogRect(0, &none));
  d.DestroyWindow();

  ui::RegisterStringResource(104, u"По всем точкам доступа");
  WCHAR buf[64] = {u'x'};
  EXPECT_EQ(LoadStringW(AfxGetInstanceHandle(), 104, buf, 64), 22);
  EXPECT_EQ(std::u16string(buf), u"По всем точкам доступа");
  EXPECT_EQ(LoadStringW(nullptr, 104, buf, 4), 3);
  EXPECT_EQ(std::u16string(buf), u"По ");
  EXPECT_EQ(LoadStringW(nullptr, 99999, buf, 64), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK));
  EXPECT_GT(GetSystemMetrics(SM_CXMENUCHECK), 8);
}

// A modal run disables the owner for its duration, returns EndDialog's code, and destroys
// the window; DDX_Control attached the object before the first paint.
TEST(UiDialog, ModalRunOwnerDisabledAndResult) {
  CWnd mainWnd;
  ASSERT_TRUE(mainWnd.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0));
  ui::SetMainWnd(&mainWnd);
  TestDlg dlg;
  HWND seen = 0;
  ui_test::OnNextModal([&](CDialog* d) {
    seen = d->m_hWnd;
    EXPECT_FALSE(mainWnd.IsWindowEnabled());
    EXPECT_TRUE(dlg.od.presub);
    ui_test::Grab(d->m_hWnd);
    EXPECT_GE(dlg.od.draws, 1);
    d->EndDialog(77);
  });
  EXPECT_EQ(dlg.DoModal(), 77);
  EXPECT_FALSE(dlg.ownerEnabledDuringInit);
  EXPECT_TRUE(mainWnd.IsWindowEnabled());
  EXPECT_FALSE(::IsWindow(seen));
  EXPECT_EQ(dlg.m_hWnd, 0u);
  ui::SetMainWnd(nullptr);
  mainWnd.DestroyWindow();
}

// A stop of the program ends every modal run, the innermost first, with the given result.
TEST(UiDialog, EndRunningModalsEndsNestedRuns) {
  CWnd mainWnd;
  ASSERT_TRUE(mainWnd.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0));
  ui::SetMainWnd(&mainWnd);
  TestDlg outer, inner;
  INT_PTR innerResult = 0;
  ui_test::OnNextModal([&](CDialog*) { innerResult = inner.DoModal(); });
  ui_test::OnNextModal([&](CDialog*) { ui::EndRunningModals(IDCANCEL); });
  EXPECT_EQ(outer.DoModal(), IDCANCEL);
  EXPECT_EQ(innerResult, IDCANCEL);
  ui::EndRunningModals(IDOK);  // nothing runs: nothing happens
  EXPECT_EQ(outer.m_hWnd, 0u);
  ui::SetMainWnd(nullptr);
  mainWnd.DestroyWindow();
}

// A dialog that runs another modal dialog while it initialises (as a box at start-up).
class InitBoxDlg : public TestDlg {
 public:
  TestDlg inner;
  INT_PTR innerResult = 0;
  bool initEnded = false;
  BOOL OnInitDialog() override {
    TestDlg::OnInitDialog();
    innerResult = inner.DoModal();
    initEnded = true;
    return TRUE;
  }
};

// A stop signal ends the program's modal runs wherever it comes: in a box over a running
// dialog, or in a box of a dialog still initialising (which then never runs its loop); the
// stop function runs once with the signal; what is opened afterwards ends at once; without
// a modal run the event loop quits. A bound ends the runs (with 999) when no stop comes.
TEST(UiDialog, StopSignalEndsEveryModalRun) {
  CWnd mainWnd;
  ASSERT_TRUE(mainWnd.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0));
  ui::SetMainWnd(&mainWnd);
  std::vector<int> stops;
  auto install = [&] {
    ui::ResetStopSignals();
    stops.clear();
    ASSERT_TRUE(ui::InstallStopSignals([&](int sig) { stops.push_back(sig); }));
  };
  // The bound, gone with its case.
  struct Bound {
    QTimer t;
    explicit Bound(std::function<void()> f) {
      t.setSingleShot(true);
      QObject::connect(&t, &QTimer::timeout, f);
      t.start(20000);
    }
  };
  auto endAll = [] { ui::EndRunningModals(999); };

  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    install();
    TestDlg outer, inner;
    INT_PTR innerResult = 0;
    ui_test::OnNextModal([&](CDialog*) { innerResult = inner.DoModal(); });
    ui_test::OnNextModal([&](CDialog*) { std::raise(sig); });
    Bound b(endAll);
    const int seen = ui_test::ModalsSeen();
    EXPECT_EQ(outer.DoModal(), IDCANCEL);
    EXPECT_EQ(innerResult, IDCANCEL);
    EXPECT_EQ(stops, std::vector<int>{sig});
    EXPECT_TRUE(ui::StopRequested());
    TestDlg later;  // not even made: no loop runs
    EXPECT_EQ(later.DoModal(), IDCANCEL);
    EXPECT_EQ(ui_test::ModalsSeen(), seen + 2);
  }

  install();
  InitBoxDlg starting;
  ui_test::OnNextModal([&](CDialog*) { std::raise(SIGTERM); });
  const int seen = ui_test::ModalsSeen();
  {
    Bound b(endAll);
    EXPECT_EQ(starting.DoModal(), IDCANCEL);
  }
  EXPECT_EQ(ui_test::ModalsSeen(), seen + 1) << "the initialising dialog runs no loop";
  EXPECT_EQ(starting.innerResult, IDCANCEL);
  EXPECT_TRUE(starting.initEnded);
  EXPECT_EQ(starting.m_hWnd, 0u);
  EXPECT_EQ(stops, std::vector<int>{SIGTERM});

  install();
  QTimer::singleShot(0, [] { std::raise(SIGHUP); });
  {
    Bound b([] { PostQuitMessage(999); });
    EXPECT_EQ(ui::RunMessageLoop(), 0);
  }
  EXPECT_EQ(stops, std::vector<int>{SIGHUP});

  ui::ResetStopSignals();
  EXPECT_FALSE(ui::StopRequested());
  ui_test::ResetModals();
  ui::SetMainWnd(nullptr);
  mainWnd.DestroyWindow();
}

// Esc sends IDCANCEL (2), Enter the default button (IDOK), Tab moves to the next tab stop.
TEST(UiDialog, DialogManagerKeys) {
  struct Case {
    int key;
    INT_PTR result;
  } cases[] = {{Qt::Key_Escape, IDCANCEL}, {Qt::Key_Return, IDOK}};
  for (const Case& c : cases) {
    TestDlg dlg;
    ui_test::OnNextModal([&](CDialog* d) {
      ui_test::Key(::GetFocus() ? ::GetFocus() : d->m_hWnd, c.key);
      if (!d->IsEnding()) d->EndDialog(-5);
    });
    EXPECT_EQ(dlg.DoModal(), c.result) << c.key;
  }
  TestDlg dlg;
  ui_test::OnNextModal([&](CDialog* d) {
    HWND e1 = ::GetDlgItem(d->m_hWnd, ID_EDIT), e2 = ::GetDlgItem(d->m_hWnd, ID_EDIT2);
    EXPECT_EQ(::GetFocus(), e1);  // OnInitDialog's TRUE focuses the first tab stop
    ui_test::Key(e1, Qt::Key_Tab);
    EXPECT_EQ(::GetFocus(), e2);
    ui_test::Key(e2, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(::GetFocus(), e1);
    d->EndDialog(1);
  });
  dlg.DoModal();
}

// Auto radio buttons: a click checks one and clears the others of its WS_GROUP run only;
// the parent hears BN_CLICKED. Owner-drawn buttons paint through DrawItem with their state.
TEST(UiDialog, ButtonsRadioGroupsAndOwnerDraw) {
  TestDlg dlg;
  ui_test::OnNextModal([&](CDialog* d) {
    HWND r1 = ::GetDlgItem(d->m_hWnd, ID_R1), r2 = ::GetDlgItem(d->m_hWnd, ID_R2), r3 = ::GetDlgItem(d->m_hWnd, ID_R3);
    ::SendMessage(r3, BM_SETCHECK, BST_CHECKED, 0);
    ui_test::Click(r1);
    EXPECT_EQ(::SendMessage(r1, BM_GETCHECK, 0, 0), BST_CHECKED);
    ui_test::Click(r2);
    EXPECT_EQ(::SendMessage(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(::SendMessage(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(::SendMessage(r3, BM_GETCHECK, 0, 0), BST_CHECKED);  // another group
    EXPECT_EQ(std::count(dlg.commands.begin(), dlg.commands.end(), UINT(ID_R1)), 1);
    ::EnableWindow(dlg.od.m_hWnd, FALSE);
    ui_test::Grab(d->m_hWnd);
    EXPECT_TRUE(dlg.od.lastState & ODS_DISABLED);
    d->EndDialog(1);
  });
  dlg.DoModal();
}

// Edits take characters through WM_CHAR: a filter that drops a character keeps it out of
// the text, and backspace deletes as the system edit does.
TEST(UiDialog, EditCharactersThroughWmChar) {
  class DigitsOnly : public CEdit {
   public:
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
      if (m == WM_CHAR && w >= 32 && (w < '0' || w > '9')) return 0;
      return CEdit::WindowProc(m, w, l);
    }
  };
  TestDlg dlg;
  DigitsOnly digits;
  ui_test::OnNextModal([&](CDialog* d) {
    digits.SubclassWindow(::GetDlgItem(d->m_hWnd, ID_EDIT));
    ui_test::Type(digits.m_hWnd, u"1a2б3");
    EXPECT_EQ(digits.GetWindowTextW(), u"123");
    ui_test::Key(digits.m_hWnd, Qt::Key_Backspace);
    EXPECT_EQ(digits.GetWindowTextW(), u"12");
    HWND e2 = ::GetDlgItem(d->m_hWnd, ID_EDIT2);
    ::SetWindowTextW(e2, u"Текст");
    char buf[32];
    EXPECT_EQ(GetDlgItemTextA(d->m_hWnd, ID_EDIT2, buf, 32), 5u);
    EXPECT_EQ(std::string(buf), "\xD2\xE5\xEA\xF1\xF2");
    d->EndDialog(1);
  });
  dlg.DoModal();
}

// A template control without WS_VISIBLE stays hidden when its dialog shows, for Qt as for
// IsWindowVisible, until the program shows it.
TEST(UiDialog, TemplateControlWithoutVisibleStaysHidden) {
  TestDlg dlg;
  ui_test::OnNextModal([&](CDialog* d) {
    const HWND hidden = ::GetDlgItem(d->m_hWnd, ID_HIDDEN), shown = ::GetDlgItem(d->m_hWnd, ID_EDIT);
    ASSERT_NE(hidden, 0u);
    EXPECT_FALSE(::IsWindowVisible(hidden));
    EXPECT_FALSE(ui::State(hidden)->widget->isVisible());
    EXPECT_TRUE(ui::State(shown)->widget->isVisible());
    ::ShowWindow(hidden, SW_SHOW);
    EXPECT_TRUE(::IsWindowVisible(hidden));
    EXPECT_TRUE(ui::State(hidden)->widget->isVisible());
    d->EndDialog(1);
  });
  EXPECT_EQ(dlg.DoModal(), 1);
}

// A dialog run without a parent, or with the main window as parent, from inside a running
// modal dialog is owned by that dialog and disables it while it runs; the main window stays
// disabled under both.
TEST(UiDialog, NestedModalIsOwnedByTheRunningModal) {
  CWnd mainWnd;
  ASSERT_TRUE(mainWnd.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0));
  ui::SetMainWnd(&mainWnd);
  for (const bool mainAsParent : {false, true}) {
    TestDlg outer;
    ui_test::OnNextModal([&](CDialog* d) {
      TestDlg inner;
      inner.m_pParentWnd = mainAsParent ? &mainWnd : nullptr;
      ui_test::OnNextModal([&](CDialog* in) {
        EXPECT_EQ(::GetParent(in->m_hWnd), outer.m_hWnd);
        EXPECT_FALSE(outer.IsWindowEnabled());
        EXPECT_FALSE(mainWnd.IsWindowEnabled());
        in->EndDialog(5);
      });
      EXPECT_EQ(inner.DoModal(), 5);
      EXPECT_TRUE(outer.IsWindowEnabled());
      EXPECT_FALSE(mainWnd.IsWindowEnabled());
      d->EndDialog(1);
    });
    EXPECT_EQ(outer.DoModal(), 1) << mainAsParent;
    EXPECT_TRUE(mainWnd.IsWindowEnabled());
  }
  ui::SetMainWnd(nullptr);
  mainWnd.DestroyWindow();
}

const DLGTEMPLATE_T kBadTpl{IDD_BAD, 0, 0, 120, 60, WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, "Inter-Regular", 12, "Bad",
                            {{"NoSuchClass", 50, "", 4, 4, 40, 12, WS_VISIBLE, 0},
                             {"Button", IDOK, "OK", 60, 40, 50, 14, WS_VISIBLE | BS_DEFPUSHBUTTON, 0}}};
const DLGTEMPLATE_T kSameIdTpl{IDD_BAD, 0, 0, 50, 50, WS_POPUP, 0, nullptr, 0, "Same id", {}};

// Mistakes in a template are reported (logged and asserted) instead of passing silently: a
// control that cannot be created, DDX_Control on an id the dialog lacks, and a second template
// under an id already registered (the first one stays). A failed assert fails the test unless
// it is expected.
TEST(UiDialog, TemplateMistakesAreReported) {
  EXPECT_NONFATAL_FAILURE(DBG_ASSERT(1 + 1 == 3), "1 + 1 == 3");
  ui_test::AssertRecorder asserts;
  ui::RegisterDialogTemplate(&kBadTpl);
  ui::RegisterDialogTemplate(&kBadTpl);  // the same table again is no mistake
  EXPECT_TRUE(asserts.Texts().empty());
  ui::RegisterDialogTemplate(&kSameIdTpl);
  EXPECT_EQ(asserts.Texts().size(), 1u);
  EXPECT_EQ(ui::FindDialogTemplate(IDD_BAD), &kBadTpl);

  class BadDlg : public CDialog {
   public:
    BadDlg() : CDialog(IDD_BAD) {}
    CButton missing;
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 77, missing); }
  } dlg;
  ui_test::OnNextModal([&](CDialog* d) {
    EXPECT_EQ(::GetDlgItem(d->m_hWnd, 50), 0u);
    EXPECT_NE(::GetDlgItem(d->m_hWnd, IDOK), 0u);  // the dialog goes on without the control
    d->EndDialog(1);
  });
  EXPECT_EQ(dlg.DoModal(), 1);
  EXPECT_EQ(dlg.missing.m_hWnd, 0u);
  ASSERT_EQ(asserts.Texts().size(), 3u);
  for (const std::u16string& t : asserts.Texts()) EXPECT_NE(t.find(u"dialog.cpp"), std::u16string::npos);
}

// ---- where top-level windows open ------------------------------------------------------------

enum : UINT { IDD_PLACED = 9003 };
// A dialog placed by its template above and left of its owner's corner.
const DLGTEMPLATE_T kPlacedTpl{IDD_PLACED, -20, -20, 160, 90, WS_POPUP | WS_CAPTION | DS_SETFONT, 0,
                               "Inter-Regular", 12, "Placed",
                               {{"Button", IDOK, "OK", 100, 70, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0}}};
struct PlacedReg {
  PlacedReg() { ui::RegisterDialogTemplate(&kPlacedTpl); }
} kPlacedReg;

RECT WorkArea() {
  RECT work{};
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  return work;
}
RECT WndRect(HWND h) {
  RECT r{};
  ::GetWindowRect(h, &r);
  return r;
}
void ExpectInside(HWND h, const RECT& work) {
  const RECT r = WndRect(h);
  EXPECT_GE(r.left, work.left);
  EXPECT_GE(r.top, work.top);
  EXPECT_LE(r.right, work.right);
  EXPECT_LE(r.bottom, work.bottom);
  // On X, where the server put it, not only where the layer thinks it is (the offscreen
  // platform adds a frame of its own around it).
  if (!ui_test::OnX()) return;
  ui::WndState* s = ui::State(h);
  ASSERT_TRUE(s && s->widget);
  const QRect g = s->widget->frameGeometry();
  EXPECT_EQ(g.left(), r.left);
  EXPECT_EQ(g.top(), r.top);
  EXPECT_LE(g.right(), work.right - 1);
  EXPECT_LE(g.bottom(), work.bottom - 1);
}

// A modal dialog opens centred on its owner and inside the work area, wherever the owner is
// and whatever place its template gives.
void ModalDialogsOpenOnTheirOwner(const char* shot) {
  const RECT work = WorkArea();
  struct Case {
    int x, y;  // the owner's corner from the work area's: negative from its right and bottom
  } cases[] = {{0, 0}, {200, 100}, {-300, -200}, {-120, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    const int ox = c.x >= 0 ? work.left + c.x : work.right + c.x, oy = c.y >= 0 ? work.top + c.y : work.bottom + c.y;
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{ox, oy, ox + 300, oy + 200}, nullptr, 0));
    const RECT o = WndRect(owner.m_hWnd);
    ui::SetMainWnd(&owner);
    CDialog dlg(IDD_PLACED);
    ui_test::OnNextModal([&](CDialog* d) {
      ExpectInside(d->m_hWnd, work);
      const RECT r = WndRect(d->m_hWnd);
      const int w = r.right - r.left, h = r.bottom - r.top;
      const int cx = std::clamp<int>((o.left + o.right) / 2 - w / 2, work.left, work.right - w);
      const int cy = std::clamp<int>((o.top + o.bottom) / 2 - h / 2, work.top, work.bottom - h);
      EXPECT_EQ(r.left, cx);
      EXPECT_EQ(r.top, cy);
      if (shot && c.x == 0) ui_test::ShotOnX(d->m_hWnd, shot);
      d->EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ui::SetMainWnd(nullptr);
    owner.DestroyWindow();
  }
}

// Popups shown past an edge of the work area come into it, keeping their size, whether
// ShowWindow or SetWindowPos shows them.
void PopupsOpenInsideTheWorkArea() {
  const RECT work = WorkArea();
  struct Case {
    int x, y;
    bool bySetWindowPos;
  } cases[] = {{work.right - 50, work.bottom - 30, false}, {work.left - 62, work.top - 42, false},
               {work.right - 50, work.top + 10, true}, {work.left - 62, work.bottom - 10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + (c.bySetWindowPos ? " SetWindowPos" : " ShowWindow"));
    CWnd popup;
    ASSERT_TRUE(popup.CreateEx(0, "Static", u"", WS_POPUP, RECT{c.x, c.y, c.x + 200, c.y + 100}, nullptr, 0));
    if (c.bySetWindowPos)
      ::SetWindowPos(popup.m_hWnd, HWND_TOPMOST, c.x, c.y, 200, 100, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    else
      popup.ShowWindow(SW_SHOWNOACTIVATE);
    ui_test::Pump(1);
    ExpectInside(popup.m_hWnd, work);
    const RECT r = WndRect(popup.m_hWnd);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 100);
    popup.DestroyWindow();
  }
}

TEST(UiPlacement, ModalDialogsOpenOnTheirOwner) { ModalDialogsOpenOnTheirOwner(nullptr); }
TEST(UiPlacement, PopupsOpenInsideTheWorkArea) { PopupsOpenInsideTheWorkArea(); }

// The same on an X server without a window manager, where nothing else moves a window.
// Desktop composition: offscreen every window keeps its picture with its alpha; on X the
// screen is composed only while a compositing manager owns its selection, and that is asked
// anew at every call (a compositor may start and end while a program runs).
TEST(UiComposition, OffscreenComposes) {
  if (ui_test::OnX()) return;
  BOOL on = FALSE;
  EXPECT_EQ(DwmIsCompositionEnabled(&on), S_OK);
  EXPECT_TRUE(on);
  EXPECT_EQ(DwmIsCompositionEnabled(nullptr), E_INVALIDARG);
}

class UiCompositionOnX : public ::testing::Test {};
TEST_F(UiCompositionOnX, OnlyWhileACompositingManagerOwnsTheScreen) {
  BOOL on = TRUE;
  ASSERT_EQ(DwmIsCompositionEnabled(&on), S_OK);
  EXPECT_FALSE(on) << "a plain X server";
  {
    ui_test::FakeCompositor cm;
    on = FALSE;
    ASSERT_EQ(DwmIsCompositionEnabled(&on), S_OK);
    EXPECT_TRUE(on) << "a compositing manager started";
  }
  on = TRUE;
  ASSERT_EQ(DwmIsCompositionEnabled(&on), S_OK);
  EXPECT_FALSE(on) << "the compositing manager ended";
}

class UiPlacementOnX : public ::testing::Test {};
TEST_F(UiPlacementOnX, ModalDialogsOpenOnTheirOwner) { ModalDialogsOpenOnTheirOwner("ui_dialog_centred_on_owner"); }
TEST_F(UiPlacementOnX, PopupsOpenInsideTheWorkArea) { PopupsOpenInsideTheWorkArea(); }

}  // namespace
