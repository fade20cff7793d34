// The main window of Wardesk (see cdlg_appl.h): dialog 152, its layout and painting, the
// start-up sequence, page switching, the buttons by the user's rights, the change of user,
// the keep-alive and the destruction.
#include "prj/gui/client/cdlg_appl.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/kernel/thread.h"
#include "platform/ui/ui_app.h"
#include "prj/client/client.h"
#include "prj/client/init.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/client/appl.h"
#include "prj/gui/client/cdlg_ac.h"
#include "prj/gui/client/cdlg_admin.h"
#include "prj/gui/client/cdlg_login.h"
#include "prj/gui/client/cdlg_pages.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "prj/server/mssg_types.h"
#include "schema/db_schema.h"
#include "schema/wt/wt_curr_user.h"

namespace {

// The caption and system menu given here are taken off again in OnInitDialog; OnPaint draws the
// title bar itself.
constexpr DWORD kDlgStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
constexpr DWORD kMenuBttn = BS_PUSHBUTTON | BS_MULTILINE | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kTitleBttn = BS_PUSHBUTTON | WS_VISIBLE;
// The first item must stay a menu button: LayoutMenuBttns takes its rectangle as the model for all
// six. The positions of the other menu buttons are replaced there, while the three title bar
// buttons stay where the template puts them.
const DLGTEMPLATE_T kApplDlg{
    IDD_APPL_DIALOG, 0, 0, 238, 352, kDlgStyle, 0, "Arial", 8, "VESTRAL",
    {{"Button", IDC_BTTN_ADMIN, "Настройки\r\nсистемы", 1, 24, 85, 41, kMenuBttn, 0},
     {"Button", IDC_BTTN_HW_CNFG, "Оборудование и\r\nразрешения прохода", 1, 77, 85, 41, kMenuBttn, 0},
     {"Button", IDC_BTTN_PAC, "Персональный\r\nдоступ", 1, 130, 85, 41, kMenuBttn, 0},
     {"Button", IDC_BTTN_EVNTS, "Монитор\r\nсобытий", 1, 183, 85, 41, kMenuBttn, 0},
     {"Button", IDC_BTTN_MRV, "Учет рабочего\r\nвремени", 1, 236, 85, 41, kMenuBttn, 0},
     {"Button", IDC_BTTN_HW_CNTRL, "Открывание\r\n дверей и турникетов ", 1, 295, 85, 41, kMenuBttn, 0},
     {"Button", IDC_BTTN_LOGIN, "", 103, 4, 98, 17, kTitleBttn, 0},
     {"Button", IDC_BTTN_MINIMIZE, "_", 203, 4, 15, 17, kTitleBttn, 0},
     {"Button", IDC_BTTN_CLOSE, "X", 219, 4, 15, 17, kTitleBttn, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kApplDlg); }
} kTemplates;

const WCHAR kTitle[] = u"VESTRAL ЛИРНАС ver. 2.1.3.0";
// Measured in OnInitDialog to find how wide the menu buttons must be; a longer caption line on any
// of them has to be put here too.
const WCHAR kWidestLine[] = u"  дверей и турникетов  ";
constexpr int kIconSize = 32;
constexpr int kTitleGap = 4;  // between the title's end and the login button
constexpr int kTitlePoints = 12, kTitleMinPoints = 8;
constexpr UINT_PTR kSignalTimer = 0x5354;  // sets the stop signals again, reaps Tipscan
constexpr UINT kSignalPollMs = 250;

cImgBttn Bttn_Admin, Bttn_HW_Cnfg, Bttn_PAC, Bttn_Evnts, Bttn_HW_Cntrl, Bttn_MRV;

HBRUSH g_hBrBk = nullptr, g_hBrMenu = nullptr;
HFONT g_hTitleFont = nullptr;
HICON g_hIcon = nullptr;
HANDLE g_hTimerQueue = nullptr, g_hTimer = nullptr;
// Set when the window is first shown, so that the start-up is posted once; the destructor resets
// it for another window.
bool g_bStarted = false;

// The keep-alive's socket while it waits, so that the window's end can wake it.
std::mutex g_KeepAliveMtx;
// Points at a local of KeepAliveTimerProc. It is read and written under g_KeepAliveMtx, and is
// null again before that socket is destroyed.
UDP_SOCKET* g_pKeepAliveSock = nullptr;
std::atomic<bool> g_KeepAliveStop{false};

// This array, kMainMenuRights, MainMenu and MainMenuPage share one index, so an entry is added or
// moved in all four together.
const UINT kMainMenuIds[NUM_OF_MAIN_MENU] = {IDC_BTTN_ADMIN, IDC_BTTN_HW_CNFG, IDC_BTTN_PAC,
                                             IDC_BTTN_EVNTS, IDC_BTTN_HW_CNTRL, IDC_BTTN_MRV};
// The first two entries are not looked up here: the settings button stays shown for everyone, and
// the hardware button has a rule of its own in ArrangeMenuBttns.
const int kMainMenuRights[NUM_OF_MAIN_MENU] = {-1, ACCESS_ADMIN, ACCESS_PAC, ACCESS_EVNTS, ACCESS_HW_CNTRL, ACCESS_MRV};

// The table's paths use backslashes; they are turned into slashes, those of the program's folder
// included.
std::u16string ProgPath(const WCHAR* rel) {
  std::u16string p = std::u16string(Layout.ProgDir) + rel;
  for (char16_t& c : p)
    if (c == u'\\') c = u'/';
  return p;
}

// Keeps bShown in step with the window; a hidden button is disabled too.
void ShowEntry(T_MAIN_MENU_BTTN& e, bool show) {
  e.pBttn->ShowWindow(show ? SW_RESTORE : SW_HIDE);
  e.pBttn->EnableWindow(show);
  e.bShown = show ? 1 : 0;
}

}  // namespace

// The last row has a null pBttn, which ends the loops that do not count to NUM_OF_MAIN_MENU. The
// positions and sizes are filled by LayoutMenuBttns.
T_MAIN_MENU_BTTN MainMenu[NUM_OF_MAIN_MENU + 1] = {
    {&Bttn_Admin, 142, u"Img\\admin.png", 0, 0, 0, 0, 0},
    {&Bttn_HW_Cnfg, 145, u"Img\\users.png", 0, 0, 0, 0, 0},
    {&Bttn_PAC, 143, u"Img\\user-setting.png", 0, 0, 0, 0, 0},
    {&Bttn_Evnts, 147, u"Img\\monitor.png", 0, 0, 0, 0, 0},
    {&Bttn_HW_Cntrl, 148, u"Img\\control.png", 0, 0, 0, 0, 0},
    {&Bttn_MRV, 148, u"Img\\reports.png", 0, 0, 0, 0, 0},
    {nullptr, 0, u"", 0, 0, 0, 0, 0},
};
const T_MAIN_MENU_PAGE MainMenuPage[NUM_OF_MAIN_MENU] = {
    {&Dlg_Admin, IDD_DLG_ADMIN, 2},     {&Dlg_HW_Cnfg, IDD_DLG_HW_CNFG, 2},         {&Dlg_PAC, IDD_DLG_PAC, 2},
    {&Dlg_EvntMonitor, IDD_DLG_EVNT_MONITOR, 2}, {&Dlg_HW_Cntrl, IDD_DLG_HW_CNTRL, 6}, {&Dlg_MRV, IDD_DLG_MRV, 2},
};

cDlg_Menu* const pDlg_AC = &Dlg_AC;
cDlg_Appl* pDlg_Appl = nullptr;
cDlg_Form* pCurrPage = nullptr;
cImgBttn* pCurrBttn = nullptr;
INT PageW = 0, PageH = 0;

BEGIN_MESSAGE_MAP(cDlg_Appl, CDialog)
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_MESSAGE(WM_APPL_START, OnApplStart)
ON_BN_CLICKED(IDC_BTTN_ADMIN, OnBnClickedAdmin)
ON_BN_CLICKED(IDC_BTTN_HW_CNFG, OnBnClickedHW_Cnfg)
ON_BN_CLICKED(IDC_BTTN_PAC, OnBnClickedPAC)
ON_BN_CLICKED(IDC_BTTN_EVNTS, OnBnClickedEvnts)
ON_BN_CLICKED(IDC_BTTN_MRV, OnBnClickedMRV)
ON_BN_CLICKED(IDC_BTTN_HW_CNTRL, OnBnClickedHW_Cntrl)
ON_BN_CLICKED(IDC_BTTN_MINIMIZE, OnBnClickedMinimize)
ON_BN_CLICKED(IDC_BTTN_CLOSE, OnBnClickedClose)
ON_BN_CLICKED(IDC_BTTN_LOGIN, OnBnClickedChangeUser)
END_MESSAGE_MAP()

cDlg_Appl::cDlg_Appl(CWnd* parent) : CDialog(IDD_APPL_DIALOG, parent) {
  // Made before the window exists, so the first colour and erase messages already find their
  // brushes.
  g_hBrBk = CreateSolidBrush(Layout.clr_WS_bck);
  g_hBrMenu = CreateSolidBrush(Layout.clr_MainMenu_bck);
  // An earlier window's destructor leaves the flag set, and it would silence the timer started
  // below.
  g_KeepAliveStop = false;
  g_hTimerQueue = CreateTimerQueue();
  if (!g_hTimerQueue) {
    // The timer runs on a thread of its queue and may fire before the window is created; its
    // procedure uses only globals, not this object. Without a timer the program goes on, only
    // without keep-alives.
    LOG_ERR("CreateTimerQueue");
  } else if (!CreateTimerQueueTimer(&g_hTimer, g_hTimerQueue, KeepAliveTimerProc, nullptr, KEEP_ALIVE_DUE_MS,
                                    KEEP_ALIVE_PERIOD_MS, WT_EXECUTEDEFAULT)) {
    g_hTimer = nullptr;
    LOG_ERR("CreateTimerQueueTimer");
  }
  if (!g_hIcon) g_hIcon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

cDlg_Appl::~cDlg_Appl() {
  // A keep-alive waiting for its reply is woken and ends soon after; the deletes below do not
  // wait for it (null completion events), its queue's thread is joined once it returned.
  g_KeepAliveStop = true;
  {
    // Under the lock the socket cannot be destroyed between the test and Shutdown. The flag is set
    // before the lock is taken, so a callback that gets the lock later sees it and does not
    // register its socket.
    std::lock_guard<std::mutex> hold(g_KeepAliveMtx);
    if (g_pKeepAliveSock) g_pKeepAliveSock->Shutdown();
  }
  if (g_hTimer) DeleteTimerQueueTimer(g_hTimerQueue, g_hTimer, nullptr);
  if (g_hTimerQueue) DeleteTimerQueue(g_hTimerQueue);
  g_hTimer = g_hTimerQueue = nullptr;
  for (HBRUSH* b : {&g_hBrBk, &g_hBrMenu}) {
    if (*b) DeleteObject(*b);
    *b = nullptr;
  }
  FreeImgList();
  if (pDlg_Appl == this) pDlg_Appl = nullptr;
  g_bStarted = false;
}

void cDlg_Appl::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BTTN_LOGIN, m_BttnLogin);
  DDX_Control(pDX, IDC_BTTN_MINIMIZE, m_BttnMin);
  DDX_Control(pDX, IDC_BTTN_CLOSE, m_BttnClose);
  for (int i = 0; i < NUM_OF_MAIN_MENU; ++i) DDX_Control(pDX, static_cast<int>(kMainMenuIds[i]), *MainMenu[i].pBttn);
}

BOOL cDlg_Appl::OnInitDialog() {
  CDialog::OnInitDialog();
  // The frame parts go before anything is measured, because the client area grows by them.
  ModifyStyle(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, SWP_FRAMECHANGED);
  ModifyStyleEx(0xFFFFFFFFu, 0, SWP_FRAMECHANGED);
  pDlg_Appl = this;
  pMainDlg = this;

  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = SelectObject(dc, Layout.hFont);
  SIZE widest{};
  GetTextExtentPoint32W(dc, kWidestLine, static_cast<int>(std::u16string_view(kWidestLine).size()), &widest);
  SelectObject(dc, old);
  LOGFONTW lf = Layout.lf;
  // A negative height asks for the character height without the line's inner leading: 12 points at
  // 96 dpi give -16.
  lf.lfHeight = -MulDiv(kTitlePoints, GetDeviceCaps(dc, LOGPIXELSY), 72);
  lf.lfWeight = FW_SEMIBOLD;
  ::ReleaseDC(m_hWnd, dc);
  if (!g_hTitleFont) g_hTitleFont = CreateFontIndirectW(&lf);

  m_BttnLogin.m_clr_Face = Layout.clr_TitleBar_bck;
  m_BttnLogin.m_clr_Txt = Layout.clr_TitleBar_txt;
  for (CMFCButton* b : {&m_BttnMin, &m_BttnClose}) {
    b->SetFaceColor(Layout.clr_TitleBar_bck, FALSE);
    b->SetTextColor(Layout.clr_TitleBar_txt);
  }
  RECT rl;
  m_BttnLogin.GetWindowRect(&rl);
  ScreenToClient(&rl);
  // The bar reaches down to the login button's lower edge, but is at least 39 pixels high so that
  // the 32-pixel icon fits.
  m_cyTitle = std::max<INT>(rl.bottom, kIconSize + 7);

  // Needs m_cyTitle from above and sets the place and width of entry 0, from which m_xMenuRight is
  // taken next.
  LayoutMenuBttns(widest.cx);

  m_xMenuRight = MainMenu[0].x + MainMenu[0].w + 8;
  const RECT& wa = Layout.rcWorkArea;
  MoveWindow(wa.left, wa.top, wa.right - wa.left, wa.bottom - wa.top, TRUE);
  FitTitle();
  RECT cr;
  GetClientRect(&cr);
  // Taken after the window got its final size; ShowMenuPage and InitEvntWnds pass these sizes on
  // to the pages.
  m_cxWnd = PageW = cr.right;
  m_cyWnd = PageH = cr.bottom;

  SetForegroundWindow(m_hWnd);
  SetActiveWindow(m_hWnd);
  BringWindowToTop();
  SetFocus();

  m_BttnLogin.m_clr_Face = Layout.clr_TitleBar_bck;
  m_BttnLogin.m_clr_Txt = Layout.clr_TitleBar_txt;
  m_BttnLogin.ApplyColors();
  m_BttnMin.SetFont(g_hTitleFont);
  m_BttnClose.SetFont(g_hTitleFont);
  SetTimer(kSignalTimer, kSignalPollMs);
  return TRUE;
}

void cDlg_Appl::OnTimer(UINT_PTR id) {
  if (id != kSignalTimer) return;
  // The database client sets its own handlers when it first attaches: ours again.
  // (A stop signal itself ends the window and whatever runs over it: stop_signals.h.)
  InstallApplStopSignals();
  ReapTipscan();
}

// The title is drawn from the icon on and ends before the login button, which stays where the
// template puts it. On one line in the title font when it fits that room, else on one line in
// the largest smaller size of the same face that does; else broken between its words on as many
// lines as the title bar holds, in the largest size that fits so; and only when none does, on
// one line in the smallest size, cut with an ellipsis.
void cDlg_Appl::FitTitle() {
  RECT login;
  m_BttnLogin.GetWindowRect(&login);
  ScreenToClient(&login);
  m_xTitleEnd = login.left - kTitleGap;
  // The width between the icon and the title's end: a login button at x = 170 gives the end at 166
  // and a room of 166 - 39 = 127 pixels.
  const int room = m_xTitleEnd - (kIconSize + 7);
  LOGFONTW lf{};
  // Starts from the title font's own description, so the smaller sizes differ from it in height
  // alone.
  GetObjectW(g_hTitleFont, sizeof lf, &lf);
  HDC dc = ::GetDC(m_hWnd);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  // Also keeps the measured lines' height, for the paint to centre wrapped lines in the bar.
  auto fits = [&](HFONT f, bool wrapped) {
    HGDIOBJ old = SelectObject(dc, f);
    // With DT_CALCRECT nothing is drawn: a single line widens the rectangle, wrapped text
    // lengthens it. The results are then held against the room and the height of the bar.
    RECT calc{0, 0, room, 0};
    DrawTextW(dc, kTitle, -1, &calc, DT_CALCRECT | (wrapped ? DT_WORDBREAK : DT_SINGLELINE));
    m_cyTitleText = calc.bottom - calc.top;
    bool ok = calc.right - calc.left <= room && m_cyTitleText <= m_cyTitle;
    // A word wider than the room would be cut, not broken.
    for (std::u16string_view t(kTitle); ok && wrapped && !t.empty();) {
      // At the last word find returns npos, and the minimum turns it into the remaining length. A
      // word of 7 letters gives 7, and 8 characters are then removed, the blank included.
      const std::size_t end = std::min(t.find(u' '), t.size());
      SIZE word{};
      GetTextExtentPoint32W(dc, t.data(), static_cast<int>(end), &word);
      ok = word.cx <= room;
      t.remove_prefix(std::min(end + 1, t.size()));
    }
    SelectObject(dc, old);
    return ok;
  };
  auto use = [&](int points, bool wrapped) {
    // The font of the previous attempt is freed, unless it is the shared title font, which
    // OnDestroy deletes.
    if (m_hTitleText && m_hTitleText != g_hTitleFont) DeleteObject(m_hTitleText);
    lf.lfHeight = -MulDiv(points, dpi, 72);
    m_hTitleText = points == kTitlePoints ? g_hTitleFont : CreateFontIndirectW(&lf);
    m_bTitleWraps = wrapped;
    // Each attempt leaves its font, wrapping and text height in the members, so the last one made
    // is what OnPaint uses.
    return fits(m_hTitleText, wrapped);
  };
  bool done = false;
  // Tries 12 down to 8 points on one line, then the same five sizes wrapped. Once one fits, `done`
  // also keeps the wrapped round from starting.
  for (bool wrapped : {false, true})
    for (int points = kTitlePoints; !done && points >= kTitleMinPoints; --points) done = use(points, wrapped);
  if (!done) use(kTitleMinPoints, false);
  ::ReleaseDC(m_hWnd, dc);
}

// Places the menu buttons in two passes: the first gives each the common size and its picture, the
// second makes them all alike if a picture made one larger. Needs m_cyTitle. The places are kept
// in MainMenu for ArrangeMenuBttns.
void cDlg_Appl::LayoutMenuBttns(INT textW) {
  const DLGTEMPLATE_T* tpl = ui::FindDialogTemplate(IDD_APPL_DIALOG);
  const DLGITEM& first = tpl->items[0];
  const RECT r0 = ui::DluToPixels(tpl, first.x, first.y, first.cx, first.cy);
  const INT top0 = r0.top;
  const INT x = r0.left;
  INT w = r0.right - r0.left;
  // Widens the buttons only when the text exceeds them by more than 8 pixels: at w = 150 a text of
  // 155 leaves 150, one of 170 gives 178.
  if (textW > w + 8) w = textW + 8;
  const INT y0 = m_cyTitle + 3;
  const INT n = NUM_OF_MAIN_MENU;
  const INT workH = Layout.rcWorkArea.bottom - Layout.rcWorkArea.top;
  INT h = r0.bottom - r0.top;
  // The greatest height at which all six buttons, each with a 3-pixel gap, fit under the title
  // bar: (760 - 42 - 18) / 6 = 116 for a work area of 760 and y0 = 42.
  const INT limit = (workH - y0 - 3 * n) / n;
  if (h > limit) h = limit;
  INT y = y0, maxW = 0, maxH = 0;
  bool again = false;
  for (int i = 0; MainMenu[i].pBttn; ++i) {
    T_MAIN_MENU_BTTN& e = MainMenu[i];
    cImgBttn& b = *e.pBttn;
    if (!b.IsWindow()) continue;
    b.m_bMainMenu = true;
    b.m_MaxHeight = h;
    b.SetWindowPos(nullptr, x, y, w, h, SWP_NOZORDER);
    e.x = x, e.y = y, e.w = w, e.h = h;
    // All but the first start hidden; ArrangeMenuBttns shows those that the user's rights allow.
    if (i > 0) ShowEntry(e, false);
    else e.bShown = 1;
    y += h + top0;
    b.SetImgFile(ProgPath(e.ImgPath).c_str());
    // Tested after the picture is set. The first button is left out of the comparison, since maxW
    // and maxH are still 0 for it.
    if (b.m_bGrown || (i > 0 && (b.m_cxWnd > maxW || b.m_cyWnd > maxH))) again = true;
    maxW = std::max(maxW, b.m_cxWnd);
    maxH = std::max(maxH, b.m_cyWnd);
  }
  if (!again) return;
  // Every button gets the largest width and height found, 3 pixels apart. The new places must be
  // written back, because ArrangeMenuBttns takes its step from entries 0 and 1.
  y = y0;
  for (int i = 0; MainMenu[i].pBttn; ++i) {
    T_MAIN_MENU_BTTN& e = MainMenu[i];
    if (!e.pBttn->IsWindow()) continue;
    e.pBttn->SetWindowPos(nullptr, x, y, maxW, maxH, SWP_NOZORDER);
    e.x = x, e.y = y, e.w = maxW, e.h = maxH;
    y += maxH + 3;
  }
}

void cDlg_Appl::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT cr;
  GetClientRect(&cr);
  if (IsIconic()) {
    if (g_hIcon) DrawIcon(dc, (cr.right - kIconSize) / 2, (cr.bottom - kIconSize) / 2, g_hIcon);
    // This early return needs its own EndPaint; without it the area would stay invalid and be
    // painted again and again.
    EndPaint(m_hWnd, &ps);
    return;
  }
  FillRect(dc, &cr, g_hBrBk);
  // The title bar: a vertical gradient in two halves, lighter in the middle.
  const INT mid = m_cyTitle / 2;
  // The channels of a TRIVERTEX have 16 bits, so the 8-bit values are shifted up: 100 becomes
  // 25600. Vertices 0 and 1 span the upper half, 2 and 3 the lower one, and both meet in the same
  // colour at `mid`.
  TRIVERTEX v[4] = {{0, 0, 100 << 8, 150 << 8, 180 << 8, 0},
                    {cr.right, mid, 100 << 8, 150 << 8, 200 << 8, 0},
                    {0, mid, 100 << 8, 150 << 8, 200 << 8, 0},
                    {cr.right, m_cyTitle, 100 << 8, 150 << 8, 180 << 8, 0}};
  GRADIENT_RECT g[2] = {{0, 1}, {2, 3}};
  GradientFill(dc, v, 4, g, 2, GRADIENT_FILL_RECT_V);
  if (g_hIcon) DrawIcon(dc, 3, (m_cyTitle - kIconSize) / 2, g_hIcon);
  HGDIOBJ oldFont = SelectObject(dc, m_hTitleText ? m_hTitleText : Layout.hFont);
  SetTextColor(dc, Layout.clr_TitleBar_txt);
  SetBkMode(dc, TRANSPARENT);
  // Falls back to the window's right edge when the computed end leaves no room after the icon.
  RECT rt{kIconSize + 7, 0, m_xTitleEnd > kIconSize + 7 ? m_xTitleEnd : cr.right, m_cyTitle};
  if (m_bTitleWraps) {
    // DT_VCENTER works for single lines only, so wrapped text is centred by hand: in a bar of 39
    // pixels a text of 32 starts at 3.
    rt.top = (m_cyTitle - m_cyTitleText) / 2;
    DrawTextW(dc, kTitle, -1, &rt, DT_WORDBREAK | DT_LEFT);
  } else {
    DrawTextW(dc, kTitle, -1, &rt, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
  }
  SelectObject(dc, oldFont);
  RECT menu{0, m_cyTitle, m_xMenuRight, cr.bottom};
  FillRect(dc, &menu, g_hBrMenu);
  HBRUSH brd = CreateSolidBrush(Layout.clr_Brd);
  RECT strip{m_xMenuRight + 2, m_cyTitle, m_xMenuRight + 7, cr.bottom};
  FillRect(dc, &strip, brd);
  DeleteObject(brd);
  EndPaint(m_hWnd, &ps);
}

// The brushes returned are shared or stock ones, because whoever sends the message does not delete
// them.
HBRUSH cDlg_Appl::OnCtlColor(HDC dc, CWnd*, UINT kind) {
  switch (kind) {
    case CTLCOLOR_STATIC:
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, Layout.clr_MainMenu_txt);
      return g_hBrBk;
    case CTLCOLOR_LISTBOX:
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0, 0, 5));
      return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    case CTLCOLOR_BTN:
    case CTLCOLOR_DLG: return g_hBrMenu;
    default: return g_hBrBk;
  }
}

LRESULT cDlg_Appl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      RECT cr;
      GetClientRect(&cr);
      FillRect(reinterpret_cast<HDC>(wParam), &cr, g_hBrBk);
      return TRUE;
    }
    case WM_SHOWWINDOW: MessageBeep(MB_OK); break;
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      // Acts on the first showing only. The window is painted at once and the start-up is posted
      // rather than called, so the user sees the main window before the waiting and the login
      // begin.
      if (pos && (pos->flags & SWP_SHOWWINDOW) && !g_bStarted) {
        g_bStarted = true;
        const LRESULT r = CDialog::DefWindowProc(message, wParam, lParam);
        RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
        PostMessage(WM_APPL_START);
        return r;
      }
      break;
    }
    default: break;
  }
  return CDialog::DefWindowProc(message, wParam, lParam);
}

BOOL cDlg_Appl::PreTranslateMessage(MSG* pMsg) {
  const UINT m = pMsg->message;
  // Swallows these keys both pressed and released, before the dialog can act on them: Enter and
  // Esc would otherwise end the dialog, and Alt with F4 would close it.
  if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP) {
    const WPARAM k = pMsg->wParam;
    if (k == VK_RETURN || k == VK_MENU || k == VK_ESCAPE || k == VK_F1 || k == VK_F4) {
      pMsg->message = WM_NULL;
      return TRUE;
    }
  }
  if (m == WM_MBUTTONDOWN) LOG_MSSG("pretranslate WM_MBUTTONDOWN");
  return CDialog::PreTranslateMessage(pMsg);
}

LRESULT cDlg_Appl::OnApplStart(WPARAM, LPARAM) {
  StartUp();
  return 0;
}

// Runs once the window is visible: takes over the server link, logs the user in, then reports in
// turn a missing server, a missing database and a schema of another version. The progress bar
// stays up until `release`, which every way out has to call.
void cDlg_Appl::StartUp() {
  if (pPrgCurrent) pPrgCurrent->StopAnnimation();
  cProgressCntrl bar;
  if (bar.CreateCentered(this)) bar.StartAnnimation();
  auto release = [&bar] {
    bar.StopAnnimation();
    if (bar.IsWindow()) bar.DestroyWindow();
  };
  int admin = ADMIN_CHECK_NOW;
  if (JoinServerLink(&admin)) {
    // A login that did not succeed ends the start-up here, without the messages and checks below.
    if (!LoginUser(admin)) {
      release();
      return;
    }
  }
  // The steps before each of these tests may show windows, and the main window may be closed
  // meanwhile; nothing further should then be opened over it.
  if (ApplEnding()) return release();
  if (!bSrvConnected) {
    // A missing hardware port is reported only when the server itself answered, and only to a user
    // with the right to the events.
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_NO_SERVER_REPLY, TXT_CALL_ADMIN);
  } else if (!bHW_DataExch && CurrUser.Access[ACCESS_EVNTS]) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка инициализации событий.",
           u"Сервер не ответил на порт оборудования.\r\nПроверьте, свободен ли этот порт на компьютере сервера.");
  }
  if (ApplEnding()) return release();
  if (!bDB_Connected) MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_NO_DB_CONN, TXT_CALL_ADMIN);
  if (ApplEnding()) return release();
  bool checkFailed = false;
  if (bDB_Connected) {
    std::int32_t version = 0;
    const int r = DbSchema_Check(DB_ConnStr, "SYSDBA", DB_Password(), &version);
    // A newer database counts as a failed check. An older one, say version 5 where the program
    // knows 7, only brings a warning, and the start-up goes on as usual.
    if (r == DB_SCHEMA_NEWER) {
      MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"База данных новее программы. Обновите клиент.", nullptr);
      checkFailed = true;
    } else if (r == DB_SCHEMA_OK && version < DbSchema_KnownVersion()) {
      LOG_MSSG("DbSchema. Схема базы версии %i, программа знает %i", version, DbSchema_KnownVersion());
      MsgBox(INFO_KIND_WARNING, TXT_ATTENTION, u"База данных старее программы. Обновите сервер.",
             u"Сервер обновляет базу при запуске.\r\nДо этого в новых разделах программы возможна «Ошибка при "
             u"обращении к БД».");
    }
  }
  if (ApplEnding()) return release();
  // When something is missing the settings page is opened at once; otherwise the user chooses a
  // page.
  if (!bDB_Connected || !bSrvConnected || checkFailed) ShowMenuPage(0);
  release();
}

// The event monitor is only hidden, so its window lives on until OnDestroy. pCurrPage is left as
// it is; callers set it afterwards.
void cDlg_Appl::CloseCurrPage() {
  if (!pCurrPage) return;
  if (pCurrPage == &Dlg_EvntMonitor) Dlg_EvntMonitor.HideMonitor();
  else CloseForm(pCurrPage);
}

void cDlg_Appl::ShowMenuPage(int entry) {
  cImgBttn* b = MainMenu[entry].pBttn;
  // The selected page is not opened a second time. OnBnClickedChangeUser clears pCurrBttn, so
  // after a change of user the same button works again.
  if (b == pCurrBttn || isBusy) return;
  HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  if (pCurrBttn) pCurrBttn->Unselect();
  pCurrBttn = b;
  if (!b->m_bSelected) {
    b->m_bSelected = true;
    b->Invalidate();
  }
  // Must come before pCurrPage is replaced, since it closes the page that pCurrPage names.
  CloseCurrPage();
  const T_MAIN_MENU_PAGE& pg = MainMenuPage[entry];
  pCurrPage = pg.pPage;
  if (pg.pPage == &Dlg_EvntMonitor) {
    // The monitor's window is created on its first use and merely shown on later ones; the other
    // pages are created each time.
    if (!Dlg_EvntMonitor.IsWindow())
      Dlg_EvntMonitor.Create(pg.Kind, m_xMenuRight + 9, m_cyTitle, PageW, PageH, pg.IDD, this);
    Dlg_EvntMonitor.ShowMonitor();
  } else {
    pg.pPage->Create(pg.Kind, m_xMenuRight + 9, m_cyTitle, PageW, PageH, pg.IDD, this);
    if (!pg.pPage->IsWindowVisible()) pg.pPage->ShowWindow(SW_SHOWNORMAL);
  }
  isBusy = 0;
  SetCursor(old);
}

// Fits the menu to CurrUser: the allowed buttons are moved up so that no gaps remain. Entries 0
// and 1 keep their places, so the step is the same at every call.
void cDlg_Appl::ArrangeMenuBttns() {
  if (CurrUser.Login[0] == 0) {
    m_BttnLogin.SetWindowText(u"");
    DBG_ASSERT(CurrUser.Login[0] != 0, DBG_MODE_WARN);
  } else {
    // The length is bounded because the login may fill its array without a closing NUL.
    m_BttnLogin.SetWindowText(
        Utf16FromCp1251(std::string_view(CurrUser.Login, strnlen(CurrUser.Login, sizeof CurrUser.Login))));
  }
  INT y = MainMenu[1].y;
  const INT step = MainMenu[1].y - MainMenu[0].y;
  T_MAIN_MENU_BTTN& hw = MainMenu[1];
  // The hardware page asks for more than the right: it is offered to an administrator at the
  // server's own computer.
  const bool showHw = CurrUser.Access[ACCESS_ADMIN] == 1 && bSrvLocal;
  if (hw.pBttn->IsWindow()) {
    if ((hw.bShown != 0) != showHw) ShowEntry(hw, showHw);
    if (showHw) y += step;
  }
  // With entries 0 and 1 at 42 and 142 the step is 100. If the hardware button is hidden and the
  // user may not use entry 2, entry 3 moves to 142 and entry 4 to 242.
  for (int i = 2; i < NUM_OF_MAIN_MENU && MainMenu[i].pBttn; ++i) {
    T_MAIN_MENU_BTTN& e = MainMenu[i];
    if (!e.pBttn->IsWindow()) continue;
    if (CurrUser.Access[kMainMenuRights[i]] != 0) {
      ShowEntry(e, true);
      e.pBttn->SetWindowPos(nullptr, e.x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      e.y = y;
      y += step;
    } else {
      ShowEntry(e, false);
    }
  }
}

void cDlg_Appl::InitEvntWnds() {
  ::InitEvntWnds(this, CurrUser.Access[ACCESS_EVNTS] != 0, m_xMenuRight + 9, m_cyTitle + 48, PageW, PageH);
}

void cDlg_Appl::ApplyRights() {
  ArrangeMenuBttns();
  InitEvntWnds();
}

void cDlg_Appl::OnBnClickedMinimize() { ShowWindow(SW_SHOWMINIMIZED); }
void cDlg_Appl::OnBnClickedClose() { EndDialog(IDOK); }

void cDlg_Appl::OnBnClickedChangeUser() {
  if (!bSrvConnected) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Нет соединения с сервером", nullptr);
    return;
  }
  if (MsgBoxYesNo(TXT_ATTENTION, u"Вы действительно хотите сменить пользователя?", nullptr, u"Отмена", u"Сменить") !=
      IDOK)
    return;
  // The page is closed before the login opens, so the former user's data does not stay on the
  // screen.
  if (pCurrBttn) pCurrBttn->Unselect();
  pCurrBttn = nullptr;
  CloseCurrPage();
  pCurrPage = nullptr;
  LoginUser();
}

// The order matters: EndServerLink waits until the start-up thread is done, so that it cannot
// still be connecting while DisconnectServer runs. The pages go before the connection that they
// work with.
void cDlg_Appl::OnDestroy() {
  EndServerLink();
  StopTipscan();
  CloseCurrPage();
  // CloseCurrPage merely hides the monitor, or does not touch it when another page is open, so its
  // window is destroyed here.
  if (Dlg_EvntMonitor.IsWindow()) Dlg_EvntMonitor.DestroyWindow();
  pCurrPage = nullptr;
  pCurrBttn = nullptr;
  DisconnectServer();
  DestroyEvntWnds();
  // m_hTitleText may be the same handle as g_hTitleFont; the comparison keeps the font from being
  // deleted twice.
  if (m_hTitleText && m_hTitleText != g_hTitleFont) DeleteObject(m_hTitleText);
  m_hTitleText = nullptr;
  if (g_hTitleFont) DeleteObject(g_hTitleFont);
  g_hTitleFont = nullptr;
  for (int i = 0; MainMenu[i].pBttn; ++i) MainMenu[i].pBttn->FreeImg();
  KillTimer(kSignalTimer);
  if (pMainDlg == this) pMainDlg = nullptr;
  Default();
}

void CloseAppl() {
  if (IsApplWnd()) pDlg_Appl->EndDialog(0);
  else PostQuitMessage(0);
}

bool IsApplWnd() { return pDlg_Appl && pDlg_Appl->IsWindow(); }

// True also when there is no main window at all, so a caller may ask without testing pDlg_Appl
// first.
bool ApplEnding() { return !IsApplWnd() || pDlg_Appl->IsEnding(); }

// Both times are in seconds of UTC. Any traffic that moves LastEvntT forward puts the next PING
// off.
bool KeepAliveDue() {
  const std::int64_t now = SysClock().NowUtcMs() / 1000;
  return bSrvConnected && now - LastEvntT.load() >= KEEP_ALIVE_QUIET_S;
}

// Runs on a thread of the timer queue. It publishes its socket, sends a PING and waits for the
// reply; the destructor of the main window can cut that wait short through the published socket.
void KeepAliveTimerProc(void*, BOOLEAN) {
  if (g_KeepAliveStop || !KeepAliveDue()) return;
  UDP_SOCKET s;
  if (!s.Init(clCnfg.ServerIP, ClSrvPort)) return;
  {
    std::lock_guard<std::mutex> hold(g_KeepAliveMtx);
    // Tested again under the lock: the window may have ended since the first test, and its
    // destructor would have found no socket to wake.
    if (g_KeepAliveStop) return;
    g_pKeepAliveSock = &s;
  }
  MSSG_PING m;
  InitMssg(&m, MSSG_TYPE_PING, sizeof m);
  LINK_SENT sent;
  if (LinkSendRqst(ClLink, s, &m, LINK_KIND_RQST, &sent)) {
    pollfd p{s.m_Sock, POLLIN, 0};
    // Shutdown wakes the poll as well, so the flag tells a reply from the end of the window. The
    // reply is received into the same `m`.
    if (::poll(&p, 1, CL_RQST_TIMEOUT * 1000) > 0 && !g_KeepAliveStop) LinkRecvReply(ClLink, s, &m, sizeof m, sent);
  }
  // Reached also when the sending failed. The pointer is cleared under the lock before `s` goes
  // out of scope, so the destructor cannot reach a dead socket.
  std::lock_guard<std::mutex> hold(g_KeepAliveMtx);
  g_pKeepAliveSock = nullptr;
}

// ---- The start-up's way to the server ----------------------------------------------------

namespace {

// What the start-up needs before the login window: the configured server answers its PING
// and greeting, the database is attached, and (on the server's computer) whether the
// administrator exists.
bool ReachServer(int* pAdmin) {
  *pAdmin = ADMIN_CHECK_NOW;
  // Each step is tried only if the one before succeeded; a server address of 0 means none is
  // configured and nothing is sent.
  if (clCnfg.ServerIP == 0 || !Send_PING(clCnfg.ServerIP) || !ConnectServer(clCnfg.ServerIP)) return false;
  // Asked only on the server's own computer; otherwise the caller gets ADMIN_CHECK_NOW.
  if (bSrvLocal) *pAdmin = AdminExists();
  return true;
}

// The state shared by the start-up thread and the GUI thread. The thread writes `reached` and
// `admin`, and the other side reads them only after Join, so they need no lock.
struct SERVER_LINK_START {
  WorkerThread thrd;
  int doneFd = -1;  // readable once the way is gone
  bool reached = false;
  int admin = ADMIN_CHECK_NOW;
  cHeldBoxes boxes;
  ~SERVER_LINK_START() {
    if (doneFd >= 0) ::close(doneFd);
  }
};
std::unique_ptr<SERVER_LINK_START> g_pLinkStart;

// Waits for the way (painting meanwhile on the GUI thread) and takes it over.
std::unique_ptr<SERVER_LINK_START> WaitServerLink() {
  // Taking the pointer out makes this a one-time wait: a later call, such as the one from
  // OnDestroy, finds null and returns at once.
  std::unique_ptr<SERVER_LINK_START> st = std::move(g_pLinkStart);
  if (!st) return st;
  // The descriptor is waited for first because that wait keeps the windows painted; Join, which
  // does not, then has only the thread's last moments to cover.
  ui::WaitReadablePumping(st->doneFd, INFINITE);
  st->thrd.Join(INFINITE);
  return st;
}

}  // namespace

// Starts ReachServer on a thread of its own, so that it runs while the window is being built.
// Returns true if it is already under way. After false nothing is kept, and JoinServerLink does
// the same work on the calling thread.
bool StartServerLink() {
  if (g_pLinkStart) return true;
  auto st = std::make_unique<SERVER_LINK_START>();
  st->doneFd = ::eventfd(0, EFD_CLOEXEC);
  if (st->doneFd < 0) return false;
  // The thread keeps this raw pointer. Moving the unique_ptr to g_pLinkStart does not move the
  // object, and WaitServerLink joins the thread before the object can be freed.
  SERVER_LINK_START* p = st.get();
  const bool started = p->thrd.Start([p](WorkerThread&) {
    {
      // Message boxes raised on this thread are held back and shown later by JoinServerLink. The
      // inner block ends the holding before the descriptor is signalled.
      cHoldBoxes hold(&p->boxes);
      p->reached = ReachServer(&p->admin);
    }
    const std::uint64_t one = 1;
    // Repeated when a signal interrupts the write; a lost write would leave WaitServerLink waiting
    // forever.
    while (::write(p->doneFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
  });
  if (!started) {
    LOG_ERR("StartServerLink");
    return false;
  }
  g_pLinkStart = std::move(st);
  return true;
}

bool JoinServerLink(int* pAdmin) {
  std::unique_ptr<SERVER_LINK_START> st = WaitServerLink();
  if (!st) return ReachServer(pAdmin);
  // Shown here, on the caller's thread and after the worker has ended, so nothing is still adding
  // boxes.
  st->boxes.Show();
  *pAdmin = st->admin;
  return st->reached;
}

// Waits and throws the result away, held boxes included; does nothing if the link was already
// taken over.
void EndServerLink() { WaitServerLink(); }
