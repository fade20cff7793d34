// cDlg_Modal: see cdlg_modal.h.
#include "prj/gui/cntrls/cdlg_modal.h"

#include "prj/gui/cntrls/layout.h"

// Strips the template's frame in OnInitDialog, fills the client area with one brush in OnPaint,
// and keeps the underlay in step with each position change until OnDestroy removes it.
BEGIN_MESSAGE_MAP(cDlg_Modal, CDialog)
  ON_WM_PAINT()
  ON_WM_WINDOWPOSCHANGED()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

cDlg_Modal::cDlg_Modal(UINT IDD, CWnd* parent) : CDialog(IDD, parent) {}
cDlg_Modal::~cDlg_Modal() {
  DeleteObject(m_hBr_Aux);
  DeleteObject(m_hBr_Bk);
}

void cDlg_Modal::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BOOL cDlg_Modal::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyle(WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME, 0, SWP_FRAMECHANGED);
  if (!m_hBr_Bk) m_hBr_Bk = CreateSolidBrush(Layout.clr_Dlg_Info_bck);
  GetWindowRect(&m_rcWnd);
  // Moved to the origin because OnPaint fills in client coordinates. The size is taken once, here.
  m_rcWnd = RECT{0, 0, m_rcWnd.right - m_rcWnd.left, m_rcWnd.bottom - m_rcWnd.top};
  return TRUE;
}

void cDlg_Modal::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  if (!IsIconic()) FillRect(dc, &m_rcWnd, m_hBr_Bk);
  EndPaint(m_hWnd, &ps);
}

void cDlg_Modal::OnWindowPosChanged(WINDOWPOS* pos) {
  CDialog::OnWindowPosChanged(pos);
  m_Underlay.Follow(m_hWnd, Layout.clr_Dlg_Info_bck, Layout.clr_Dlg_Info_bck_caption);
}

void cDlg_Modal::OnDestroy() {
  m_Underlay.Destroy();
  CDialog::OnDestroy();
}

// Clearing the handles keeps the destructor from deleting them twice and lets OnInitDialog make a
// new brush when the dialog is reopened.
BOOL cDlg_Modal::DestroyWindow() {
  if (m_hBr_Aux) DeleteObject(m_hBr_Aux);
  m_hBr_Aux = nullptr;
  if (m_hBr_Bk) DeleteObject(m_hBr_Bk);
  m_hBr_Bk = nullptr;
  return CDialog::DestroyWindow();
}
