// A page of the toolkit as a person sees it: a panel form with a caption, a frame, menu
// buttons, an edit and text buttons on the main window, and a message box over it with its
// underlay. The picture is written to <build>/screenshots/toolkit_form_msgbox.png.
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

// Builds a form from a template held in memory, raises a modal message box over it and checks
// single pixels of the desktop picture. Static objects register the test environment and the
// template before the test body runs. MsgBox blocks until its box ends, so the picture and the
// box's rectangle are taken in a callback inside the modal loop and carried out through captured
// locals. The checks follow once MsgBox has returned.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

enum : UINT { IDD_PAGE = 7100, ID_CAPTION = 10, ID_FRAME = 11, ID_TAB1 = 12, ID_TAB2 = 13, ID_LABEL = 14,
              ID_NAME = 15, ID_SAVE = 16, ID_CANCEL = 17 };
constexpr DWORD kMenu = WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_NOTIFY | BS_FLAT;
// WS_GROUP on ID_TAB1 opens the radio group and ID_TAB2 has none, so the two buttons exclude each
// other.
const DLGTEMPLATE_T kPage{IDD_PAGE, 0, 0, 300, 220, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
                          {{"Static", ID_CAPTION, "Карточка сотрудника", 12, 8, 200, 12, WS_VISIBLE | SS_LEFT, 0},
                           {"Button", ID_TAB1, "Данные", 12, 24, 60, 14, kMenu | WS_GROUP | WS_TABSTOP, 0},
                           {"Button", ID_TAB2, "Карты", 76, 24, 60, 14, kMenu, 0},
                           {"Static", ID_FRAME, "", 8, 46, 284, 56, WS_VISIBLE, 0},
                           {"Static", ID_LABEL, "Фамилия:", 16, 56, 46, 10, WS_VISIBLE | SS_LEFT, 0},
                           {"Edit", ID_NAME, "Иванова", 66, 54, 110, 12, WS_VISIBLE | WS_TABSTOP, 0},
                           {"Button", ID_CANCEL, "Отмена", 166, 198, 60, 16, WS_VISIBLE | WS_TABSTOP, 0},
                           {"Button", ID_SAVE, "Сохранить", 230, 198, 60, 16, WS_VISIBLE | WS_TABSTOP, 0}}};
struct Reg {
  // kPage is defined above kReg, so it is already constructed when its address is registered here.
  Reg() { ui::RegisterDialogTemplate(&kPage); }
} kReg;

class Page : public cDlg_Form {
 public:
  Page() : cDlg_Form(IDD_PAGE, nullptr) {}
  cCaption caption;
  cFrameS frame;
  cMenuBttn tab1, tab2;
  cExBttn save, cancel;
  void DoDataExchange(CDataExchange* dx) override {
    // ID_LABEL and ID_NAME get no member and stay plain controls.
    cDlg_Form::DoDataExchange(dx);
    DDX_Control(dx, ID_CAPTION, caption);
    DDX_Control(dx, ID_FRAME, frame);
    DDX_Control(dx, ID_TAB1, tab1);
    DDX_Control(dx, ID_TAB2, tab2);
    DDX_Control(dx, ID_SAVE, save);
    DDX_Control(dx, ID_CANCEL, cancel);
  }
  BOOL OnInitDialog() override {
    // The base call comes first because it runs the data exchange that binds the members; frame
    // needs its window before Init.
    cDlg_Form::OnInitDialog();
    frame.Init();
    CalcSize(0, 0);
    return TRUE;
  }
};

TEST(Screenshot, FormWithButtonsCaptionAndMessageBox) {
  const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  toolkit_test::BrushWnd main(&cLayout::hBr_WS);
  ASSERT_TRUE(main.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, W, H}, nullptr, 0));
  ui::SetMainWnd(&main);
  Page page;
  ASSERT_TRUE(page.Create(5, 0, 0, W, H, IDD_PAGE, &main));
  page.ShowWindow(SW_SHOW);
  page.tab1.SetCheck(BST_CHECKED);
  ui_test::Pump();

  QImage shot;
  RECT box{};
  bool hosted = false;
  // Must be installed before MsgBox, which does not return while the box is open.
  ui_test::OnNextModal([&](CDialog* d) {
    // Lets the box and its underlay paint before they are measured and pictured.
    ui_test::Pump();
    d->GetWindowRect(&box);
    ui::WndState* s = ui::State(d->m_hWnd);
    hosted = s && !s->guests.empty();
    shot = ui_test::Desktop();

    // Ends the modal loop; without it MsgBox would never return.
    d->EndDialog(IDCANCEL);
  });
  MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Карточка сотрудника сохранена.", nullptr);
  // A null picture means the callback did not run, and box would still be all zero.
  ASSERT_FALSE(shot.isNull());
  const std::string path = ui_test::SavePng(shot, "toolkit_form_msgbox");
  EXPECT_TRUE(hosted);  // the underlay is shown inside the box's own window
  // The box's face is the message box background; just below it lies its shadow.
  const QColor face(shot.pixel((box.left + box.right) / 2, box.top + 4));
  EXPECT_EQ(face, QColor(255, 255, 255));
  const QColor below(shot.pixel((box.left + box.right) / 2, box.bottom + 14));
  const QColor desk(shot.pixel(5, 5));
  EXPECT_NE(below, desk);
  // A COLORREF keeps red in its lowest byte, hence the shifts by 0, 8 and 16. The check above
  // accepts any difference; this one demands a darker pixel.
  EXPECT_LT(below.lightness(), QColor(Layout.clr_WS_bck & 0xFF, (Layout.clr_WS_bck >> 8) & 0xFF,
                                      (Layout.clr_WS_bck >> 16) & 0xFF).lightness());
  RECT pr;
  page.GetWindowRect(&pr);
  EXPECT_GT(pr.right - pr.left, 300);
  page.DestroyWindow();
  // Cleared while main still exists, so that no pointer to this local window is left behind.
  ui::SetMainWnd(nullptr);
  main.DestroyWindow();
  std::printf("screenshot: %s\n", path.c_str());
}

}  // namespace
