// The warning popup (see cdlg_warning.h).
#include "prj/gui/client/cdlg_warning.h"

#include "prj/gui/client/evnt_rows.h"
#include "prj/gui/cntrls/layout.h"

namespace {

constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
// The style has no WS_VISIBLE, so creating the window does not show it; ShowWarning does.
// WS_EX_TOPMOST keeps it above ordinary windows and WS_EX_TOOLWINDOW keeps it off the taskbar.
const DLGTEMPLATE_T kWarnDlg{
    IDD_DLG_WARNING, 0, 0, 230, 92, WS_POPUP | WS_BORDER | DS_SETFONT, WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
    "Inter-Regular", 10, nullptr,
    {{"Static", IDC_WARN_AP_LABEL, "точка доступа ", 8, 8, 62, 10, kText, 0},
     {"Static", IDC_WARN_AP, "", 72, 8, 150, 10, kText, 0},
     {"Static", IDC_WARN_AO_LABEL, "объект доступа ", 8, 20, 62, 10, kText, 0},
     {"Static", IDC_WARN_AO, "", 72, 20, 150, 10, kText, 0},
     {"Static", IDC_WARN_EVNT, "", 8, 36, 214, 20, kText, 0},
     {"Static", IDC_WARN_CARD, "", 8, 58, 214, 10, kText, 0},
     {"Button", IDC_WARN_ALWAYS, "", 8, 76, 10, 10, BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 0},
     {"Static", IDC_WARN_ALWAYS_LABEL, "всегда видимое", 20, 77, 80, 10, kText, 0},
     {"Button", IDC_WARN_OK, "OK", 172, 74, 50, 13, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kWarnDlg); }
} kTemplates;

}  // namespace

// WarningPopup is defined beside the live lists (cdlg_evnts_rt.cpp), whose destructor closes it.

namespace {
// The popup is one object with static lifetime; the event pages' destructors ask for it at
// program end, when it may already have been destroyed (the order across files is not fixed).
bool g_PopupObjectAlive = false;
}  // namespace

// The flag is a plain bool with a constant initial value and no destructor, so it can be read
// before the popup is constructed and after it is destroyed.
bool WarningPopupObjectAlive() { return g_PopupObjectAlive; }

BEGIN_MESSAGE_MAP(cDlg_Warning, CDialog)
ON_BN_CLICKED(IDC_WARN_OK, OnBnClickedOk)
ON_BN_CLICKED(IDC_WARN_ALWAYS, OnBnClickedAlwaysVisible)
ON_WM_NCHITTEST()
ON_WM_MOVE()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

cDlg_Warning::cDlg_Warning() : CDialog(IDD_DLG_WARNING, nullptr) { g_PopupObjectAlive = true; }

// The brush belongs to the object, not to the window, so it is released here.
cDlg_Warning::~cDlg_Warning() {
  g_PopupObjectAlive = false;
  if (m_hBrBk) DeleteObject(m_hBrBk);
}

BOOL cDlg_Warning::OnInitDialog() {
  CDialog::OnInitDialog();
  // Created once and kept if the window is created again.
  if (!m_hBrBk) m_hBrBk = CreateSolidBrush(Layout.clr_WarnWnd_bck);
  m_Evnt.SubclassDlgItem(IDC_WARN_EVNT, this);
  EnableDynamicLayout(FALSE);
  m_bShown = false;
  // The flag, the tick and the hidden OK button must start in agreement, because
  // OnBnClickedAlwaysVisible flips the flag without reading the box.
  m_bAlwaysVisible = true;
  if (CWnd* c = GetDlgItem(IDC_WARN_ALWAYS)) c->SendMessage(BM_SETCHECK, BST_CHECKED);
  if (CWnd* ok = GetDlgItem(IDC_WARN_OK)) ok->ShowWindow(SW_HIDE);
  RECT wr;
  GetWindowRect(&wr);
  const RECT& wa = Layout.rcWorkArea;
  // Right edge minus width: a work area ending at 1920 and a window 400 wide give 1520.
  m_x = wa.right - (wr.right - wr.left);
  m_y = wa.bottom - (wr.bottom - wr.top);
  SetWindowPos(nullptr, m_x, m_y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

// A popup that is already up is left alone, so repeated warnings don't activate it again.
void cDlg_Warning::ShowWarning() {
  if (!m_bShown || !IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);
  m_bShown = true;
}

// With the tick on, only the event text is cleared and the popup stays up. With it off, m_bShown
// is reset as well, so the next ShowWarning brings the window back.
void cDlg_Warning::OnBnClickedOk() {
  if (m_bAlwaysVisible) {
    SetDlgItemTextW(IDC_WARN_EVNT, u"");
    return;
  }
  m_bShown = false;
  ShowWindow(SW_HIDE);
}

void cDlg_Warning::OnBnClickedAlwaysVisible() {
  const bool was = m_bAlwaysVisible;
  m_bAlwaysVisible = !m_bAlwaysVisible;
  // `was` is the state before the click: true means the tick was just removed, so OK appears.
  if (CWnd* ok = GetDlgItem(IDC_WARN_OK)) ok->ShowWindow(was ? SW_RESTORE : SW_HIDE);
}

// Windows treats a press on the popup's own surface as one on a title bar and drags it. The
// buttons are windows of their own and still get their clicks.
LRESULT cDlg_Warning::OnNcHitTest(POINT) { return HTCAPTION; }

void cDlg_Warning::OnMove(int x, int y) {
  m_x = x;
  m_y = y;
  Default();
}

// The returned brush stays owned by the dialog; the stock brush stands in until OnInitDialog has
// made one. Transparent text mode lets the brush show behind the letters.
HBRUSH cDlg_Warning::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  HBRUSH bk = m_hBrBk ? m_hBrBk : static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
  if (kind == CTLCOLOR_STATIC && wnd) {
    const int id = wnd->GetDlgCtrlID();
    SetBkMode(dc, TRANSPARENT);
    if (id == IDC_WARN_AP_LABEL || id == IDC_WARN_AO_LABEL) SetTextColor(dc, Layout.clr_WarnWnd_Caption_txt);
    else if (id == IDC_WARN_EVNT) SetTextColor(dc, Layout.clr_WarnWnd_Info_txt);
    else SetTextColor(dc, Layout.clr_WarnWnd_txt);
  }
  return bk;
}
