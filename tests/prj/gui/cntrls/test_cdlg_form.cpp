// The dialog base: layout kinds in the free area and the recorded non-client sizes, the
// date and time readers with their messages, the keyboard filter, the checks of Create and
// the reset by DestroyWindow.
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "platform/base/clock.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "platform/base/codepage.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);
using toolkit_test::ReadInfo;

enum : UINT { IDD_FORM = 7200, ID_E1 = 20, ID_E2 = 21, ID_MULTI = 22, ID_B = 23 };
const DLGTEMPLATE_T kForm{IDD_FORM, 0, 0, 120, 80, WS_POPUP | WS_CAPTION | DS_SETFONT, WS_EX_DLGMODALFRAME,
                          "Inter-Regular", 12, nullptr,
                          {{"Edit", ID_E1, "", 4, 4, 60, 12, WS_VISIBLE | WS_TABSTOP, 0},
                           {"Edit", ID_E2, "", 4, 20, 60, 12, WS_VISIBLE | WS_TABSTOP, 0},
                           {"Edit", ID_MULTI, "", 4, 36, 60, 24, WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, 0},
                           {"Button", ID_B, "B", 70, 4, 40, 14, WS_VISIBLE | WS_TABSTOP, 0}}};
struct Reg {
  Reg() { ui::RegisterDialogTemplate(&kForm); }
} kReg;

// A page that lays itself out to a given window size.
class Form : public cDlg_Form {
 public:
  Form(INT w = 0, INT h = 0) : cDlg_Form(IDD_FORM, nullptr), want_w(w), want_h(h) {}
  INT want_w, want_h;
  BOOL OnInitDialog() override {
    cDlg_Form::OnInitDialog();
    RECT wr;
    GetWindowRect(&wr);
    CalcSize(want_w ? want_w - (wr.right - wr.left) : 0, want_h ? want_h - (wr.bottom - wr.top) : 0);
    return TRUE;
  }
};

class Host : public CWnd {
 public:
  Host() { CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1100, 760}, nullptr, 0); }
  ~Host() override { DestroyWindow(); }
};

RECT WindowIn(CWnd& w, CWnd& parent) {
  RECT r;
  w.GetWindowRect(&r);
  parent.ScreenToClient(&r);
  return r;
}

// The worked examples of the layout kinds, with the free area left for the next form.
TEST(FormLayout, KindsInTheFreeArea) {
  Layout.DLG_SHADOW_LEN = 7;
  Host host;
  struct Case {
    INT kind, l, t, r, b, w, h;
    RECT want;
    RECT freeAfter;
    INT side;
  } cases[] = {
      {5, 0, 0, 1000, 600, 400, 300, {296, 146, 704, 454}, {0, 0, 1000, 600}, 1},
      {2, 10, 50, 1010, 700, 0, 40, {10, 50, 1010, 99}, {10, 99, 1010, 700}, 2},
      {4, 10, 50, 1010, 700, 300, 0, {709, 50, 1010, 700}, {10, 50, 709, 700}, 4},
      {7, 10, 50, 1010, 700, 0, 0, {13, 56, 1007, 697}, {10, 53, 1010, 700}, 1},
      {3, 10, 50, 1010, 700, 200, 0, {10, 50, 217, 700}, {217, 50, 1010, 700}, 3},
  };
  for (const Case& c : cases) {
    Form f(c.w, c.h);
    ASSERT_TRUE(f.Create(c.kind, c.l, c.t, c.r, c.b, IDD_FORM, &host)) << c.kind;
    const RECT r = WindowIn(f, host);
    EXPECT_EQ(r.left, c.want.left) << c.kind;
    EXPECT_EQ(r.top, c.want.top) << c.kind;
    EXPECT_EQ(r.right, c.want.right) << c.kind;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.kind;
    EXPECT_TRUE(EqualRect(&f.m_rcFree, &c.freeAfter)) << c.kind;
    EXPECT_EQ(f.m_Side, c.side);
    EXPECT_FALSE(f.IsWindowVisible());  // laid out hidden
    EXPECT_EQ(f.GetParent(), &host);
    EXPECT_TRUE(f.GetStyle() & WS_CHILD);
    // The client area and the recorded sizes come from the frame change of CalcSize.
    EXPECT_EQ(f.m_cxWnd, r.right - r.left);
    RECT cr;
    f.GetClientRect(&cr);
    EXPECT_EQ(f.m_xx, cr.right);
    if (c.kind == 7) {
      EXPECT_EQ(f.m_clr_Bk, RGB(255, 255, 255));
      EXPECT_EQ(f.m_xx, (r.right - r.left) - 1 - 7);
    }
    if (c.kind == 2) {
      EXPECT_EQ(cr.bottom, (r.bottom - r.top) - 9);
    }
    f.DestroyWindow();
    EXPECT_EQ(f.m_Kind, 1);
    EXPECT_EQ(f.m_yy, 0);
  }
}

// Two Creates without DestroyWindow: both checks warn, and creation still happens.
TEST(FormLayout, CreateTwiceWarns) {
  Host host;
  ui_test::MessageBoxRecorder rec(&ReadInfo);
  Form f;
  ASSERT_TRUE(f.Create(5, 0, 0, 1000, 600, IDD_FORM, &host));
  EXPECT_TRUE(rec.Records().empty());
  const HWND first = f.m_hWnd;
  f.Create(5, 0, 0, 1000, 600, IDD_FORM, &host);  // creation goes on after the warnings
  ASSERT_GE(rec.Records().size(), 2u);
  EXPECT_EQ(rec.Records()[0].caption, u"Внутренняя проверка");
  EXPECT_NE(rec.Records()[0].text.find(u"!IsWindow(m_hWnd)"), std::u16string::npos);
  EXPECT_NE(rec.Records()[1].text.find(u"m_yy == 0"), std::u16string::npos);
  EXPECT_NE(f.m_hWnd, first);
  f.DestroyWindow();
  ui::DestroyCore(ui::State(first));
}

// Dates: d.m or d.m.y, digits and dots only, nothing examined after the second dot.
TEST(FormInput, DatesAndTimes) {
  Host host;
  Form f;
  ASSERT_TRUE(f.Create(5, 0, 0, 1000, 600, IDD_FORM, &host));
  SYSTEMTIME now;
  GetLocalTime(&now);
  struct DateCase {
    const char16_t* text;
    bool allowEmpty, ok;
    INT d, m, y;
  } dates[] = {{u"5.3", false, true, 5, 3, now.wYear},  {u"05.03.2024", false, true, 5, 3, 2024},
               {u"5.3.24", false, true, 5, 3, 24},       {u"5.3.20x4", false, true, 5, 3, 20},
               {u"31.13", false, true, 31, 13, now.wYear}, {u"5-3", false, false, 0, 0, 0},
               {u"5", false, false, 0, 0, 0},            {u"", true, true, 0, 0, 0},
               {u"", false, false, 0, 0, 0}};
  for (const DateCase& c : dates) {
    ui_test::MessageBoxRecorder rec(&ReadInfo);
    ::SetWindowTextW(::GetDlgItem(f.m_hWnd, ID_E1), c.text);
    INT d = -9, m = -9, y = -9;
    EXPECT_EQ(f.GetDlgItemDate(ID_E1, &d, &m, &y, c.allowEmpty), c.ok) << Utf8FromUtf16(c.text);
    if (c.ok) {
      EXPECT_EQ(d, c.d);
      EXPECT_EQ(m, c.m);
      EXPECT_EQ(y, c.y);
      EXPECT_TRUE(rec.Records().empty());
    } else {
      ASSERT_EQ(rec.Records().size(), 1u);
      EXPECT_EQ(rec.Records()[0].caption, u"Ошибка пользователя");
      EXPECT_EQ(rec.Records()[0].text, u"Неправильно введена дата.");
      EXPECT_EQ(rec.Records()[0].kind, INFO_KIND_ERR);
      EXPECT_EQ(::GetFocus(), ::GetDlgItem(f.m_hWnd, ID_E1));
    }
  }
  struct TimeCase {
    const char16_t* text;
    bool allowEmpty, ok;
    INT h, m;
  } times[] = {{u"8:30", false, true, 8, 30}, {u"24:59", false, true, 24, 59}, {u"8", false, true, 8, -1},
               {u"25:00", false, false, 0, 0}, {u"8:60", false, false, 0, 0}, {u"1:2:3", false, false, 0, 0},
               {u"8.30", false, false, 0, 0}, {u"", true, true, -1, -1}, {u"", false, false, -1, -1}};
  for (const TimeCase& c : times) {
    ui_test::MessageBoxRecorder rec(&ReadInfo);
    ::SetWindowTextW(::GetDlgItem(f.m_hWnd, ID_E2), c.text);
    INT h = -9, m = -9;
    EXPECT_EQ(f.GetDlgItemTime(ID_E2, &h, &m, c.allowEmpty), c.ok) << Utf8FromUtf16(c.text);
    if (c.ok) {
      EXPECT_EQ(h, c.h);
      EXPECT_EQ(m, c.m);
    }
    const bool message = !c.ok && c.text[0] != 0;
    EXPECT_EQ(rec.Records().size(), message ? 1u : 0u) << Utf8FromUtf16(c.text);
    if (message) {
      EXPECT_EQ(rec.Records()[0].text, u"Неправильное значение");
    }
  }
  f.DestroyWindow();
}

// The keyboard filter: Esc, Alt and F1 reach nobody; Tab and Enter in a single-line edit move
// the focus forward (also with Shift); in a want-return edit they reach the edit; Alt+F4
// closes neither the form nor its top-level window.
TEST(FormInput, KeyboardFilter) {
  Host host;
  struct Spy : CEdit {
    std::vector<std::pair<UINT, WPARAM>> keys;
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
      if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR) keys.emplace_back(m, w);
      return CEdit::WindowProc(m, w, l);
    }
  };
  Form f;
  ASSERT_TRUE(f.Create(5, 0, 0, 1000, 600, IDD_FORM, &host));
  f.ShowWindow(SW_SHOW);
  Spy e1, multi;
  e1.SubclassWindow(::GetDlgItem(f.m_hWnd, ID_E1));
  multi.SubclassWindow(::GetDlgItem(f.m_hWnd, ID_MULTI));
  const HWND e2 = ::GetDlgItem(f.m_hWnd, ID_E2);

  e1.SetFocus();
  for (int key : {Qt::Key_Escape, Qt::Key_F1, Qt::Key_Alt}) ui_test::Key(e1.m_hWnd, key);
  for (auto& k : e1.keys) ADD_FAILURE() << k.first << " " << k.second;
  EXPECT_TRUE(::IsWindow(f.m_hWnd));

  ui_test::Key(e1.m_hWnd, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(::GetFocus(), e2);  // forward, whatever the Shift key
  ui_test::Key(e2, Qt::Key_Return);
  EXPECT_EQ(::GetFocus(), multi.m_hWnd);
  for (auto& k : e1.keys) EXPECT_TRUE(k.second != VK_TAB && k.second != VK_RETURN) << k.second;  // Shift itself passes

  // The release of Enter went to the want-return edit that now has the focus.
  EXPECT_EQ(multi.keys, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYUP, VK_RETURN}}));
  multi.keys.clear();
  ui_test::Key(multi.m_hWnd, Qt::Key_Tab);
  EXPECT_EQ(::GetFocus(), multi.m_hWnd);
  ASSERT_FALSE(multi.keys.empty());
  EXPECT_EQ(multi.keys.front(), (std::pair<UINT, WPARAM>{WM_KEYDOWN, VK_TAB}));

  ui_test::Key(multi.m_hWnd, Qt::Key_F4, Qt::AltModifier);
  EXPECT_TRUE(::IsWindow(f.m_hWnd));
  EXPECT_TRUE(::IsWindow(host.m_hWnd));
  e1.UnsubclassWindow();
  multi.UnsubclassWindow();
  f.DestroyWindow();
}

// The form's colours for its controls and itself, and the parts of DefWindowProc that
// answer for the whole window.
TEST(FormLayout, ColoursAndAnswers) {
  Host host;
  Form f;
  ASSERT_TRUE(f.Create(5, 0, 0, 1000, 600, IDD_FORM, &host));
  HDC dc = ::GetDC(f.m_hWnd);
  CWnd* e = f.GetDlgItem(ID_E1);
  EXPECT_EQ(f.OnCtlColor(dc, e, CTLCOLOR_EDIT), Layout.hBr_White);
  EXPECT_EQ(f.OnCtlColor(dc, e, CTLCOLOR_STATIC), Layout.hBr_Detail);
  EXPECT_EQ(dc->GetTextColor(), Layout.clr_InputCaption_txt);
  EXPECT_EQ(dc->GetBkMode(), TRANSPARENT);
  EXPECT_EQ(f.OnCtlColor(dc, e, CTLCOLOR_LISTBOX), Layout.hBr_LB);
  EXPECT_EQ(dc->GetBkColor(), Layout.clr_Yellow);
  ::ReleaseDC(f.m_hWnd, dc);
  EXPECT_EQ(f.SendMessage(WM_NCHITTEST), HTCLIENT);
  EXPECT_EQ(f.SendMessage(WM_GETDLGCODE), DLGC_WANTALLKEYS);
  EXPECT_EQ(f.DefWindowProc(WM_COMMAND, MAKEWPARAM(ID_E1, EN_KILLFOCUS), 0), 1);
  EXPECT_EQ(f.DefWindowProc(WM_COMMAND, MAKEWPARAM(ID_E1, EN_CHANGE), 0), 0);
  // Under the command guard: codes 0 and 2 answered 0, every other code 1.
  bFormCmdGuard = 1;
  EXPECT_EQ(f.DefWindowProc(WM_COMMAND, MAKEWPARAM(ID_B, 0), 0), 0);
  EXPECT_EQ(f.DefWindowProc(WM_COMMAND, MAKEWPARAM(ID_B, 2), 0), 0);
  EXPECT_EQ(f.DefWindowProc(WM_COMMAND, MAKEWPARAM(ID_E1, EN_CHANGE), 0), 1);
  EXPECT_EQ(f.DefWindowProc(WM_COMMAND, MAKEWPARAM(ID_E1, EN_KILLFOCUS), 0), 1);
  bFormCmdGuard = 0;
  f.EnableCtrls(FALSE);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(f.m_hWnd, ID_B)));
  EXPECT_TRUE(f.IsWindowEnabled());
  f.EnableForm(TRUE);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(f.m_hWnd, ID_B)));
  CloseForm(&f);
  EXPECT_FALSE(f.IsWindow());
}

// A page object that exists before the theme (the pages are globals) paints with the theme's
// detail colour once its window opens, not with what the colour was at its construction.
TEST(FormLayout, PageBuiltBeforeTheThemeTakesItsColour) {
  const COLORREF was = Layout.clr_Dlg_Detail_bck;
  Layout.clr_Dlg_Detail_bck = RGB(0x10, 0x20, 0x30);
  Form f;  // as a global: its colour read now
  Layout.clr_Dlg_Detail_bck = was;
  Host host;
  ASSERT_TRUE(f.Create(5, 0, 0, 1000, 600, IDD_FORM, &host));
  f.ShowWindow(SW_SHOW);
  EXPECT_EQ(f.m_clr_Bk, was);
  RECT r = WindowIn(f, host);
  const QImage img = ui_test::Grab(host.m_hWnd);
  const QColor c = img.pixelColor((r.left + r.right) / 2, r.bottom - 2 * Layout.DLG_SHADOW_LEN - 4);
  EXPECT_EQ(RGB(c.red(), c.green(), c.blue()), was);
  CloseForm(&f);
}

}  // namespace
