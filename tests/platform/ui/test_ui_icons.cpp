// Pictures and icons of windows: SS_BITMAP statics showing an image resource, the window's
// big and small icons (WM_SETICON), the background of a minimised window
// (WM_ICONERASEBKGND), the system's icons, and the dialog's button helpers CheckDlgButton
// and IsDlgButtonChecked.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <set>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "tests/support/ui/ui_harness.h"

namespace {

struct Env : ::testing::Environment {
  void SetUp() override { ui_test::InitApp(); }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);

enum : UINT {
  IDD_PIC = 9101,
  IDR_PIC = 9102,
  IDR_NONE = 9103,
  ID_PIC = 100,
  ID_PIC_LEFT = 101,
  ID_PIC_NONE = 102,
  ID_CHECK = 200,
  ID_RADIO1 = 201,
  ID_RADIO2 = 202,
};

const DLGTEMPLATE_T kPicTpl{IDD_PIC, 0, 0, 200, 120, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, "P",
                            {{"Static", ID_PIC, "#9102", 10, 10, 60, 30, SS_BITMAP | SS_CENTERIMAGE | WS_VISIBLE, 0},
                             {"Static", ID_PIC_LEFT, "#9102", 80, 10, 60, 30, SS_BITMAP | WS_VISIBLE, 0},
                             {"Static", ID_PIC_NONE, "#9103", 150, 10, 40, 30, SS_BITMAP | WS_VISIBLE, 0},
                             {"Button", ID_CHECK, "c", 10, 60, 40, 12, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0},
                             {"Button", ID_RADIO1, "", 10, 80, 12, 12, BS_AUTORADIOBUTTON | WS_GROUP | WS_VISIBLE, 0},
                             {"Button", ID_RADIO2, "", 30, 80, 12, 12, BS_AUTORADIOBUTTON | WS_VISIBLE, 0}}};
struct Reg {
  Reg() { ui::RegisterDialogTemplate(&kPicTpl); }
} kReg;

// A dialog that paints its background green and counts what reaches it.
class PicDlg : public CDialog {
 public:
  PicDlg() : CDialog(IDD_PIC) {}
  std::vector<UINT> commands;
  int erases = 0;
  BOOL OnCommand(WPARAM w, LPARAM l) override {
    commands.push_back(LOWORD(w));
    return CDialog::OnCommand(w, l);
  }
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_ERASEBKGND) erases++;
    if (m == WM_CTLCOLORDLG || m == WM_CTLCOLORSTATIC) return reinterpret_cast<LRESULT>(green_);
    return CDialog::WindowProc(m, w, l);
  }
  ~PicDlg() override { DeleteObject(green_); }

 private:
  HBRUSH green_ = CreateSolidBrush(RGB(0, 160, 0));
};

// A 20 x 10 picture: red on the left half, blue on the right.
std::string WritePicture(const QTemporaryDir& dir) {
  QImage img(20, 10, QImage::Format_RGB32);
  img.fill(QColor(255, 0, 0));
  for (int y = 0; y < 10; y++)
    for (int x = 10; x < 20; x++) img.setPixel(x, y, qRgb(0, 0, 255));
  const std::string path = dir.filePath("pic.png").toStdString();
  EXPECT_TRUE(img.save(QString::fromStdString(path)));
  return path;
}

QRect ChildRect(HWND dlg, int id) {
  RECT r;
  ::GetWindowRect(::GetDlgItem(dlg, id), &r);
  POINT o{0, 0};
  ::ClientToScreen(dlg, &o);
  return QRect(r.left - o.x, r.top - o.y, r.right - r.left, r.bottom - r.top);
}

// The picture static shows the resource its text names: centred with SS_CENTERIMAGE, at the
// top left without; a name without a resource shows only the parent's colour.
TEST(UiPicture, BitmapStaticShowsItsResource) {
  QTemporaryDir dir;
  ui::RegisterImageResource(IDR_PIC, WritePicture(dir));
  PicDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_PIC));
  dlg.ShowWindow(SW_SHOWNORMAL);
  const QImage img = ui_test::Grab(dlg.m_hWnd);
  const QRect c = ChildRect(dlg.m_hWnd, ID_PIC);
  const QPoint mid = c.center();
  const int x0 = c.left() + (c.width() - 20) / 2, y0 = c.top() + (c.height() - 10) / 2;
  EXPECT_EQ(QColor(img.pixel(x0 + 2, y0 + 5)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(img.pixel(x0 + 17, y0 + 5)), QColor(0, 0, 255));
  EXPECT_EQ(QColor(img.pixel(c.left() + 1, c.top() + 1)), QColor(0, 160, 0));  // the parent's colour around
  EXPECT_NE(QColor(img.pixel(mid.x(), mid.y())), QColor(0, 160, 0));
  const QRect l = ChildRect(dlg.m_hWnd, ID_PIC_LEFT);
  EXPECT_EQ(QColor(img.pixel(l.left() + 1, l.top() + 1)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(img.pixel(l.left() + 15, l.top() + 5)), QColor(0, 0, 255));
  EXPECT_EQ(QColor(img.pixel(l.left() + 30, l.top() + 5)), QColor(0, 160, 0));
  const QRect n = ChildRect(dlg.m_hWnd, ID_PIC_NONE);
  EXPECT_EQ(QColor(img.pixel(n.center())), QColor(0, 160, 0));
  dlg.DestroyWindow();
}

// CheckDlgButton sets a button's check as BM_SETCHECK does, without a click; the dialog's
// IsDlgButtonChecked reads what the user clicked as well. Ids without a button read 0.
TEST(UiPicture, CheckDlgButtonAndIsDlgButtonChecked) {
  PicDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_PIC));
  dlg.ShowWindow(SW_SHOWNORMAL);
  dlg.CheckDlgButton(ID_CHECK, BST_CHECKED);
  EXPECT_EQ(dlg.IsDlgButtonChecked(ID_CHECK), UINT(BST_CHECKED));
  EXPECT_TRUE(dlg.commands.empty());
  ui_test::Click(::GetDlgItem(dlg.m_hWnd, ID_CHECK));
  EXPECT_EQ(::IsDlgButtonChecked(dlg.m_hWnd, ID_CHECK), UINT(BST_UNCHECKED));
  EXPECT_EQ(dlg.commands, std::vector<UINT>{ID_CHECK});
  ::CheckDlgButton(dlg.m_hWnd, ID_RADIO1, BST_CHECKED);
  ::CheckDlgButton(dlg.m_hWnd, ID_RADIO2, BST_CHECKED);  // a set check does not clear the group
  EXPECT_EQ(dlg.IsDlgButtonChecked(ID_RADIO1), UINT(BST_CHECKED));
  ui_test::Click(::GetDlgItem(dlg.m_hWnd, ID_RADIO1));  // a click does
  EXPECT_EQ(dlg.IsDlgButtonChecked(ID_RADIO2), UINT(BST_UNCHECKED));
  EXPECT_EQ(dlg.IsDlgButtonChecked(4711), 0u);
  EXPECT_FALSE(::CheckDlgButton(dlg.m_hWnd, 4711, BST_CHECKED));
  dlg.DestroyWindow();
}

// The window keeps its two icons apart, answers each with WM_GETICON, returns the one it
// replaces and shows them as the top-level window's icon.
TEST(UiWindowIcon, SetIconKeepsBigAndSmall) {
  PicDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_PIC));
  HICON big = LoadIconW(nullptr, IDI_INFORMATION), small = LoadIconW(nullptr, IDI_QUESTION);
  EXPECT_EQ(dlg.SetIcon(big, TRUE), nullptr);
  EXPECT_EQ(dlg.SetIcon(small, FALSE), nullptr);
  EXPECT_EQ(dlg.GetIcon(TRUE), big);
  EXPECT_EQ(dlg.GetIcon(FALSE), small);
  ui::WndState* s = ui::State(dlg.m_hWnd);
  ASSERT_TRUE(s && s->widget);
  EXPECT_FALSE(s->widget->windowIcon().isNull());
  EXPECT_EQ(dlg.SetIcon(small, TRUE), big);
  EXPECT_EQ(dlg.GetIcon(TRUE), small);
  dlg.DestroyWindow();
  DestroyIcon(big);
  DestroyIcon(small);
}

// A minimised window's background: WM_ICONERASEBKGND erases as the window's own
// WM_ERASEBKGND does (a dialog in its WM_CTLCOLORDLG colour), into the DC given.
TEST(UiWindowIcon, IconEraseBackgroundIsTheWindowsBackground) {
  PicDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_PIC));
  dlg.ShowWindow(SW_MINIMIZE);
  EXPECT_TRUE(dlg.IsIconic());
  HDC mem = CreateCompatibleDC(nullptr);
  RECT rc;
  dlg.GetClientRect(&rc);
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), rc.right, -rc.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  SelectObject(mem, bm);
  const int before = dlg.erases;
  EXPECT_NE(dlg.SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(mem)), 0);
  EXPECT_EQ(dlg.erases, before + 1);
  const BYTE* px = static_cast<const BYTE*>(bits) + ((rc.bottom / 2) * rc.right + rc.right / 2) * 4;
  EXPECT_EQ(RGB(px[2], px[1], px[0]), RGB(0, 160, 0));
  DeleteDC(mem);
  DeleteObject(bm);
  dlg.DestroyWindow();
}

// The system's icons are this layer's own pictures, SM_CXICON square, one distinct picture
// per kind with an opaque middle and transparent corners; a resource of the same id wins.
TEST(UiWindowIcon, SystemIconsAreDrawnHere) {
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
  std::set<QByteArray> pictures;
  for (const WCHAR* id : {IDI_APPLICATION, IDI_ERROR, IDI_QUESTION, IDI_WARNING, IDI_INFORMATION}) {
    HICON icon = LoadIconW(nullptr, id);
    ASSERT_NE(icon, nullptr);
    SIZE sz{};
    ASSERT_TRUE(GetIconSize(icon, &sz));
    EXPECT_EQ(sz.cx, 32);
    EXPECT_EQ(sz.cy, 32);
    const QImage& img = icon->data->image;
    EXPECT_EQ(qAlpha(img.pixel(16, 20)), 255);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    pictures.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), static_cast<int>(img.sizeInBytes())));
    DestroyIcon(icon);
  }
  EXPECT_EQ(pictures.size(), 5u);
  EXPECT_EQ(LoadIconW(nullptr, reinterpret_cast<const WCHAR*>(std::uintptr_t{32517})), nullptr);
  QTemporaryDir dir;
  ui::RegisterImageResource(static_cast<UINT>(IDI_ERROR_ID), WritePicture(dir));
  HICON own = LoadIconW(nullptr, IDI_ERROR);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->data->image.width(), 20);
  DestroyIcon(own);
  ui::RegisterImageResource(static_cast<UINT>(IDI_ERROR_ID), "");
}

}  // namespace
