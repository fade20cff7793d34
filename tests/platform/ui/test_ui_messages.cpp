// Notifications and message maps: EN_CHANGE from edits, the combo box's edit and selection
// notifications, the parent-side WM_NOTIFY lookup and the one-line map macros, the hit test
// asked on a press (a caption press moves the window) and WM_CAPTURECHANGED.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/listctrls.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "tests/support/ui/ui_harness.h"

namespace {

struct Env : ::testing::Environment {
  void SetUp() override { ui_test::InitApp(); }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);

// A top-level window that records the notifications (id, code) its children send it.
class Parent : public CWnd {
 public:
  std::vector<std::pair<UINT, UINT>> commands;
  bool Open() {
    const bool ok = CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{40, 40, 440, 340}, nullptr, 0) != FALSE;
    ui_test::Pump();
    return ok;
  }
  std::vector<UINT> Codes(UINT id) const {
    std::vector<UINT> r;
    for (const auto& [i, c] : commands)
      if (i == id) r.push_back(c);
    return r;
  }
  // The codes without the focus moves (CBN_SETFOCUS / CBN_KILLFOCUS), which come where the focus goes.
  std::vector<UINT> CodesBesidesFocus(UINT id) const {
    std::vector<UINT> r = Codes(id);
    std::erase_if(r, [](UINT c) { return c == CBN_SETFOCUS || c == CBN_KILLFOCUS; });
    return r;
  }
  size_t Count(UINT id, UINT code) const {
    const std::vector<UINT> c = Codes(id);
    return static_cast<size_t>(std::count(c.begin(), c.end(), code));
  }
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_COMMAND) commands.emplace_back(LOWORD(w), HIWORD(w));
    return CWnd::WindowProc(m, w, l);
  }
};

// ---- Edits and combo boxes ----------------------------------------------------------------

// A single-line edit reports each change of its text, the program's WM_SETTEXT included; a
// multi-line edit reports the user's changes only (the system's edit does not report
// WM_SETTEXT there).
TEST(UiNotify, EditsReportTheirChanges) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CEdit single, multi;
  ASSERT_TRUE(single.Create(WS_VISIBLE | ES_AUTOHSCROLL, RECT{10, 10, 200, 30}, &p, 1));
  ASSERT_TRUE(multi.Create(WS_VISIBLE | ES_MULTILINE, RECT{10, 40, 200, 100}, &p, 2));

  single.SetWindowText(u"Иванов");
  EXPECT_EQ(p.Count(1, EN_CHANGE), 1u);
  ui_test::Type(single.m_hWnd, u"ab");
  EXPECT_EQ(p.Count(1, EN_CHANGE), 3u);
  ui_test::Key(single.m_hWnd, Qt::Key_Backspace);
  EXPECT_EQ(p.Count(1, EN_CHANGE), 4u);
  EXPECT_EQ(single.GetWindowTextW(), u"Ивановa");

  multi.SetWindowText(u"строка");
  EXPECT_EQ(p.Count(2, EN_CHANGE), 0u);
  ui_test::Type(multi.m_hWnd, u"x");
  EXPECT_EQ(p.Count(2, EN_CHANGE), 1u);
  p.DestroyWindow();
}

// Typing in a combo box's field reports CBN_EDITCHANGE; the box's own filling of the field
// (CB_SETCURSEL, a line taken from the list) does not. A line taken ends the selection with
// CBN_SELENDOK, a list closed without one with CBN_SELENDCANCEL, each before CBN_CLOSEUP.
TEST(UiNotify, ComboBoxEditAndSelectionEnds) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CComboBox cb;
  ASSERT_TRUE(cb.Create(WS_VISIBLE | CBS_DROPDOWN, RECT{10, 10, 210, 200}, &p, 5));
  cb.AddString(u"Вход");
  cb.AddString(u"Выход");
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(cb.GetComboBoxInfo(&info));

  ui_test::Type(info.hwndItem, u"Вх");
  EXPECT_EQ(p.Count(5, CBN_EDITCHANGE), 2u);
  cb.SetCurSel(0);
  EXPECT_EQ(p.Count(5, CBN_EDITCHANGE), 2u);

  p.commands.clear();
  ui_test::Click(cb.m_hWnd, info.rcButton.left + 5, 10);
  ASSERT_TRUE(cb.GetDroppedState());
  const int ih = static_cast<int>(::SendMessage(info.hwndList, LB_GETITEMHEIGHT, 0, 0));
  ui_test::Click(info.hwndList, 20, ih + ih / 2);
  EXPECT_EQ(p.CodesBesidesFocus(5), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  EXPECT_EQ(cb.GetCurSel(), 1);

  p.commands.clear();
  ui_test::Click(cb.m_hWnd, info.rcButton.left + 5, 10);
  ui_test::Click(cb.m_hWnd, info.rcButton.left + 5, 10);  // the button again: nothing taken
  EXPECT_FALSE(cb.GetDroppedState());
  EXPECT_EQ(p.CodesBesidesFocus(5), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
  p.DestroyWindow();
}

// ---- WM_NOTIFY and the map macros -------------------------------------------------------------

class NotifyParent : public CWnd {
 public:
  std::vector<std::string> calls;
  void OnClickTen(NMHDR* nm, LRESULT* r) {
    calls.push_back("ten " + std::to_string(nm->idFrom));
    *r = 7;
  }
  void OnClickRange(UINT id, NMHDR*, LRESULT* r) {
    calls.push_back("range " + std::to_string(id));
    *r = 9;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(NotifyParent, CWnd)
  ON_NOTIFY(NM_CLICK, 10, OnClickTen)
  ON_NOTIFY(NM_CLICK, 12, OnClickTen)
  ON_NOTIFY_RANGE(NM_CLICK, 20, 29, OnClickRange)
END_MESSAGE_MAP()

// A child that answers its own NM_CLICK (reflection) before the parent's map sees it.
class ReflectingChild : public CWnd {
 public:
  int clicks = 0;
  void OnClick(NMHDR*, LRESULT* r) {
    ++clicks;
    *r = 3;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ReflectingChild, CWnd)
  ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
END_MESSAGE_MAP()

// The parent's map finds a notification by code and id (single ids and ranges); the child's
// reflection takes precedence; other codes and ids stay unhandled.
TEST(UiMessageMap, NotifyFoundByCodeAndId) {
  NotifyParent p;
  ASSERT_TRUE(p.CreateEx(0, "Static", u"", WS_POPUP, RECT{0, 0, 200, 200}, nullptr, 0));
  CWnd ten, twentyFive, thirty;
  ReflectingChild twelve;
  ASSERT_TRUE(ten.Create("Static", u"", WS_VISIBLE, RECT{0, 0, 10, 10}, &p, 10));
  ASSERT_TRUE(twelve.Create("Static", u"", WS_VISIBLE, RECT{0, 20, 10, 30}, &p, 12));
  ASSERT_TRUE(twentyFive.Create("Static", u"", WS_VISIBLE, RECT{0, 40, 10, 50}, &p, 25));
  ASSERT_TRUE(thirty.Create("Static", u"", WS_VISIBLE, RECT{0, 60, 10, 70}, &p, 30));
  auto send = [&](CWnd& from, UINT code) {
    NMHDR nm{from.m_hWnd, static_cast<UINT_PTR>(from.GetDlgCtrlID()), code};
    return p.SendMessage(WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
  };
  struct Case {
    CWnd* from;
    UINT code;
    LRESULT result;
    const char* call;  // what the parent's map ran ("" = nothing)
  } cases[] = {{&ten, NM_CLICK, 7, "ten 10"},
               {&ten, NM_RCLICK, 0, ""},
               {&twelve, NM_CLICK, 3, ""},
               {&twentyFive, NM_CLICK, 9, "range 25"},
               {&thirty, NM_CLICK, 0, ""}};
  for (const Case& c : cases) {
    p.calls.clear();
    EXPECT_EQ(send(*c.from, c.code), c.result) << c.from->GetDlgCtrlID();
    EXPECT_EQ(p.calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{})
        << c.from->GetDlgCtrlID();
  }
  EXPECT_EQ(twelve.clicks, 1);
  p.DestroyWindow();
}

// One handler per macro, each writing what it was given.
class MapWnd : public CWnd {
 public:
  std::vector<std::string> log;
  void Add(std::string s) { log.push_back(std::move(s)); }
  static std::string Pt(POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

  int OnCreate(LPCREATESTRUCT cs) {
    Add("create " + std::to_string(cs ? cs->cx : -1));
    return 0;
  }
  void OnClose() { Add("close"); }
  void OnKeyDown(UINT c, UINT rep, UINT flags) {
    Add("keydown " + std::to_string(c) + " " + std::to_string(rep) + " " + std::to_string(flags));
  }
  void OnRButtonUp(UINT f, POINT p) { Add("rbuttonup " + std::to_string(f) + " " + Pt(p)); }
  BOOL OnMouseWheel(UINT f, short d, POINT p) {
    Add("wheel " + std::to_string(f) + " " + std::to_string(d) + " " + Pt(p));
    return TRUE;
  }
  BOOL OnSetCursor(CWnd* w, UINT hit, UINT msg) {
    Add("setcursor " + std::to_string(w == this) + " " + std::to_string(hit) + " " + std::to_string(msg));
    return TRUE;
  }
  LRESULT OnNcHitTest(POINT p) {
    Add("nchittest " + Pt(p));
    return HTCAPTION;
  }
  void OnMove(int x, int y) { Add("move " + std::to_string(x) + "," + std::to_string(y)); }
  void OnSysCommand(UINT id, LPARAM) { Add("syscommand " + std::to_string(id)); }
  void OnEditChange() { Add("en_change"); }
  void OnEditKill() { Add("en_killfocus"); }
  void OnComboEdit() { Add("cbn_editchange"); }
  void OnComboOk() { Add("cbn_selendok"); }
  void OnComboCancel() { Add("cbn_selendcancel"); }
  void OnListSel() { Add("lbn_selchange"); }
  void OnListDbl() { Add("lbn_dblclk"); }
  void OnCommandRange(UINT id) { Add("command " + std::to_string(id)); }
  void OnControlRange(UINT id) { Add("control " + std::to_string(id)); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MapWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_CLOSE()
  ON_WM_KEYDOWN()
  ON_WM_RBUTTONUP()
  ON_WM_MOUSEWHEEL()
  ON_WM_SETCURSOR()
  ON_WM_NCHITTEST()
  ON_WM_MOVE()
  ON_WM_SYSCOMMAND()
  ON_EN_CHANGE(31, OnEditChange)
  ON_EN_KILLFOCUS(31, OnEditKill)
  ON_CBN_EDITCHANGE(32, OnComboEdit)
  ON_CBN_SELENDOK(32, OnComboOk)
  ON_CBN_SELENDCANCEL(32, OnComboCancel)
  ON_LBN_SELCHANGE(33, OnListSel)
  ON_LBN_DBLCLK(33, OnListDbl)
  ON_COMMAND_RANGE(100, 105, OnCommandRange)
  ON_CONTROL_RANGE(EN_CHANGE, 200, 210, OnControlRange)
END_MESSAGE_MAP()

// Each one-line macro routes its message to the handler with the arguments unpacked as the
// framework does.
TEST(UiMessageMap, OneLineMacros) {
  MapWnd w;
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP, RECT{10, 10, 130, 90}, nullptr, 0));
  ASSERT_EQ(w.log, std::vector<std::string>{"create 120"});
  struct Case {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    LRESULT result;
    std::string line;
  } cases[] = {
      {WM_CLOSE, 0, 0, 0, "close"},
      {WM_KEYDOWN, VK_DOWN, MAKELPARAM(1, 0x50), 0, "keydown 40 1 80"},
      {WM_RBUTTONUP, MK_SHIFT, MAKELPARAM(7, 9), 0, "rbuttonup 4 7,9"},
      {WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-120)), MAKELPARAM(300, 200), TRUE,
       "wheel 8 -120 300,200"},
      {WM_SETCURSOR, static_cast<WPARAM>(w.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), TRUE, "setcursor 1 1 512"},
      {WM_NCHITTEST, 0, MAKELPARAM(15, 25), HTCAPTION, "nchittest 15,25"},
      {WM_MOVE, 0, MAKELPARAM(33, 44), 0, "move 33,44"},
      {WM_SYSCOMMAND, SC_MOVE, 0, 0, "syscommand 61456"},
      {WM_COMMAND, MAKEWPARAM(31, EN_CHANGE), 0, 1, "en_change"},
      {WM_COMMAND, MAKEWPARAM(31, EN_KILLFOCUS), 0, 1, "en_killfocus"},
      {WM_COMMAND, MAKEWPARAM(32, CBN_EDITCHANGE), 0, 1, "cbn_editchange"},
      {WM_COMMAND, MAKEWPARAM(32, CBN_SELENDOK), 0, 1, "cbn_selendok"},
      {WM_COMMAND, MAKEWPARAM(32, CBN_SELENDCANCEL), 0, 1, "cbn_selendcancel"},
      {WM_COMMAND, MAKEWPARAM(33, LBN_SELCHANGE), 0, 1, "lbn_selchange"},
      {WM_COMMAND, MAKEWPARAM(33, LBN_DBLCLK), 0, 1, "lbn_dblclk"},
      {WM_COMMAND, MAKEWPARAM(103, 0), 0, 1, "command 103"},
      {WM_COMMAND, MAKEWPARAM(106, 0), 0, 0, ""},
      {WM_COMMAND, MAKEWPARAM(205, EN_CHANGE), 0, 1, "control 205"},
      {WM_COMMAND, MAKEWPARAM(205, EN_KILLFOCUS), 0, 0, ""},
  };
  for (const Case& c : cases) {
    w.log.clear();
    EXPECT_EQ(w.SendMessage(c.msg, c.wp, c.lp), c.result) << c.line;
    EXPECT_EQ(w.log, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
  }
  EXPECT_TRUE(w.IsWindow());  // OnClose did not pass WM_CLOSE on
  w.DestroyWindow();
}

// ---- Hit test on a press, capture --------------------------------------------------------------

// A popup whose top strip is its caption.
class CaptionPopup : public CWnd {
 public:
  int clientPresses = 0;
  LRESULT OnNcHitTest(POINT p) {
    ScreenToClient(&p);
    return p.y < 20 ? HTCAPTION : HTCLIENT;
  }
  void OnLButtonDown(UINT, POINT) { ++clientPresses; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CaptionPopup, CWnd)
  ON_WM_NCHITTEST()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

// A press asks the window what is under it: on the part it calls its caption the window
// follows the mouse until the button is released, and no client press arrives; a press on
// the client part is an ordinary press and moves nothing.
TEST(UiInput, CaptionPressMovesThePopup) {
  CaptionPopup w;
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{100, 100, 300, 200}, nullptr, 0));
  ui_test::Pump();
  ui_test::Drag(w.m_hWnd, 50, 10, 30, 20);
  RECT r{};
  w.GetWindowRect(&r);
  EXPECT_EQ(r.left, 130);
  EXPECT_EQ(r.top, 120);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(w.clientPresses, 0);

  ui_test::Drag(w.m_hWnd, 50, 50, 30, 20);
  w.GetWindowRect(&r);
  EXPECT_EQ(r.left, 130);
  EXPECT_EQ(r.top, 120);
  EXPECT_EQ(w.clientPresses, 1);
  w.DestroyWindow();
}

// A popup that is caption all over (the events monitor's warning popup).
class DragAnywhere : public CWnd {
 public:
  int clicked = 0;
  LRESULT OnNcHitTest(POINT) { return HTCAPTION; }
  BOOL OnCommand(WPARAM wp, LPARAM) override {
    if (HIWORD(wp) == STN_CLICKED) ++clicked;
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(DragAnywhere, CWnd)
  ON_WM_NCHITTEST()
END_MESSAGE_MAP()

// A static that does not notify is transparent to the hit test: a press on it is the
// press of the window beneath, so a label moves the popup; a notifying static keeps its
// clicks.
TEST(UiInput, PressOnAPlainStaticBelongsToTheWindowBeneath) {
  DragAnywhere w;
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{100, 100, 300, 200}, nullptr, 0));
  CStatic label, link;
  ASSERT_TRUE(label.Create(u"label", WS_VISIBLE | SS_LEFT, RECT{10, 10, 110, 30}, &w, 7));
  ASSERT_TRUE(link.Create(u"link", WS_VISIBLE | SS_LEFT | SS_NOTIFY, RECT{10, 50, 110, 70}, &w, 8));
  ui_test::Pump();
  EXPECT_EQ(label.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(120, 120)), HTTRANSPARENT);
  ui_test::Drag(label.m_hWnd, 20, 5, 30, 20);
  RECT r{};
  w.GetWindowRect(&r);
  EXPECT_EQ(r.left, 130);
  EXPECT_EQ(r.top, 120);
  ui_test::Click(link.m_hWnd);
  EXPECT_EQ(w.clicked, 1);
  w.GetWindowRect(&r);
  EXPECT_EQ(r.left, 130);
  w.DestroyWindow();
}

class CaptureWnd : public CWnd {
 public:
  std::vector<HWND> lostTo;
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_CAPTURECHANGED) lostTo.push_back(static_cast<HWND>(l));
    return CWnd::WindowProc(m, w, l);
  }
};

// The window that had the capture hears when it moves to another window or ends.
TEST(UiInput, CaptureChangedWhenCaptureMovesOrEnds) {
  CaptureWnd a, b;
  ASSERT_TRUE(a.CreateEx(0, "Static", u"", WS_POPUP, RECT{0, 0, 50, 50}, nullptr, 0));
  ASSERT_TRUE(b.CreateEx(0, "Static", u"", WS_POPUP, RECT{60, 0, 110, 50}, nullptr, 0));
  a.SetCapture();
  a.SetCapture();
  EXPECT_TRUE(a.lostTo.empty());
  b.SetCapture();
  EXPECT_EQ(a.lostTo, std::vector<HWND>{b.m_hWnd});
  EXPECT_EQ(::GetCapture(), b.m_hWnd);
  ::ReleaseCapture();
  EXPECT_EQ(b.lostTo, std::vector<HWND>{0});
  EXPECT_EQ(::GetCapture(), 0u);
  a.DestroyWindow();
  b.DestroyWindow();
}

}  // namespace
