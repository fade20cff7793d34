// The message window overlay and the modal dialog base: text stored before the overlay
// exists, the panel and the bottom line, Esc as a cancelled enrolment; the modal base's
// frameless face, its underlay, painting while minimised, and brushes freed once.
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "prj/fps/fp_data.h"
#include "prj/gui/cntrls/cdlg_modal.h"
#include "prj/gui/cntrls/mssgwnd.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

class Owner : public CWnd {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> results;
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_FP_RESULT) results.emplace_back(w, l);
    return CWnd::WindowProc(m, w, l);
  }
};

// Text set before the overlay shows at its first paint; the overlay is see-through except
// for the panel and the text; Esc reaches the owner as WM_FP_RESULT (-1, -1), other
// characters do nothing.
TEST(MessageWindow, OverlayTextPanelAndEsc) {
  Owner owner;
  ASSERT_TRUE(owner.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{100, 100, 500, 300}, nullptr, 0));
  MssgWnd_Init();
  MssgWnd_SetText("\xCF\xF0\xEE\xE2\xE5\xF0\xFC\xF2\xE5 \xF1\xEA\xE0\xED\xE5\xF0", 0x969696, RGB(0x64, 0x64, 0x64));
  EXPECT_EQ(MSSG_WND::hWnd, 0u);  // nowhere to go yet
  AttachWnd(owner.m_hWnd, Layout.hFont);
  ASSERT_NE(MSSG_WND::hWnd, 0u);
  RECT r;
  ::GetWindowRect(MSSG_WND::hWnd, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(MSSG_WND::rc.left, 0);
  ui_test::Pump();
  QImage img = ui_test::Grab(MSSG_WND::hWnd);
  EXPECT_EQ(qAlpha(img.pixel(1, 1)), 0);                        // outside the panel: see-through
  EXPECT_EQ(QColor(img.pixel(200, 30)), QColor(255, 255, 255));  // the panel's face
  // Without the panel only the text's bottom line shows.
  MssgWnd_SetText("Cancelled", 0, RGB(200, 0, 0));
  ui_test::Pump();
  img = ui_test::Grab(MSSG_WND::hWnd);
  EXPECT_EQ(qAlpha(img.pixel(200, 30)), 0);
  int red = 0;
  for (int y = 150; y < 200; ++y)
    for (int x = 0; x < 400; ++x) red += qRed(img.pixel(x, y)) > 100 && qAlpha(img.pixel(x, y)) > 0;
  EXPECT_GT(red, 0);
  ::SendMessage(MSSG_WND::hWnd, WM_CHAR, 'a', 0);
  EXPECT_TRUE(owner.results.empty());
  EXPECT_EQ(::SendMessage(MSSG_WND::hWnd, WM_CHAR, 27, 0), 1);
  ASSERT_EQ(owner.results.size(), 1u);
  EXPECT_EQ(static_cast<INT_PTR>(owner.results[0].first), -1);
  EXPECT_EQ(owner.results[0].second, -1);
  const HWND overlay = MSSG_WND::hWnd;
  MssgWnd_Close();
  EXPECT_FALSE(::IsWindow(overlay));
  MssgWnd_Close();  // nothing left to close
  owner.DestroyWindow();
}

enum : UINT { IDD_EDITOR = 7300 };
const DLGTEMPLATE_T kEditor{IDD_EDITOR, 0, 0, 150, 80,
                            WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT, 0,
                            "Inter-Regular", 12, "Редактор",
                            {{"Button", IDOK, "OK", 90, 60, 50, 14, WS_VISIBLE | WS_TABSTOP, 0}}};
struct Reg {
  Reg() { ui::RegisterDialogTemplate(&kEditor); }
} kReg;

class Editor : public cDlg_Modal {
 public:
  Editor() : cDlg_Modal(IDD_EDITOR, nullptr) {}
};

// The editor loses its caption and frame, fills itself with the message box background and
// carries its underlay; minimised it paints nothing and the underlay hides; brushes go once.
TEST(ModalBase, FramelessFaceAndUnderlay) {
  Editor ed;
  bool checked = false;
  ui_test::OnNextModal([&](CDialog* d) {
    EXPECT_FALSE(d->GetStyle() & WS_CAPTION);
    EXPECT_FALSE(d->GetStyle() & DS_MODALFRAME);
    ASSERT_NE(ed.m_hBr_Bk, nullptr);
    EXPECT_EQ(ed.m_hBr_Bk->color, Layout.clr_Dlg_Info_bck);
    RECT wr;
    d->GetWindowRect(&wr);
    EXPECT_EQ(ed.m_rcWnd.right, wr.right - wr.left);
    ASSERT_NE(ed.m_Underlay.hWnd, 0u);
    EXPECT_TRUE(::IsWindowVisible(ed.m_Underlay.hWnd));
    RECT ur;
    ::GetWindowRect(ed.m_Underlay.hWnd, &ur);
    EXPECT_EQ(ur.left, wr.left - 62);
    EXPECT_EQ(ur.top, wr.top - 42);
    const QImage face = ui_test::Grab(d->m_hWnd);
    ui::WndState* s = ui::State(d->m_hWnd);
    EXPECT_EQ(QColor(face.pixel(s->winOrigin.x() + 5, s->winOrigin.y() + 5)), QColor(255, 255, 255));
    d->ShowWindow(SW_MINIMIZE);
    EXPECT_FALSE(::IsWindowVisible(ed.m_Underlay.hWnd));
    d->ShowWindow(SW_RESTORE);
    EXPECT_TRUE(::IsWindowVisible(ed.m_Underlay.hWnd));
    checked = true;
    d->EndDialog(IDOK);
  });
  EXPECT_EQ(ed.DoModal(), IDOK);
  EXPECT_TRUE(checked);
  EXPECT_EQ(ed.m_Underlay.hWnd, 0u);  // destroyed with the dialog
  EXPECT_EQ(ed.m_hBr_Bk, nullptr);    // DoModal's DestroyWindow freed the brushes
  EXPECT_FALSE(ed.DestroyWindow());   // a second call frees nothing twice
}

}  // namespace
