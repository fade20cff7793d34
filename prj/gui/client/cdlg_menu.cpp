// cDlg_Menu: see cdlg_menu.h.
#include "prj/gui/client/cdlg_menu.h"

#include "prj/funct/log.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/cntrls/layout.h"

// Lays a bar's tab buttons out in a strip along its top and creates the bar's pages in the free
// area below. A derived bar passes its button table to SetMenuBttns once its window exists; later
// its click handlers call OpenPage, which only overwrites m_pChild, so the caller has to close the
// former page first.
cDlg_Menu::cDlg_Menu(UINT IDD, CWnd* parent) : cDlg_Form(IDD, parent) {}
cDlg_Menu::~cDlg_Menu() = default;

BOOL cDlg_Menu::DestroyWindow() { return cDlg_Form::DestroyWindow(); }
void cDlg_Menu::DoDataExchange(CDataExchange* pDX) { cDlg_Form::DoDataExchange(pDX); }

BOOL cDlg_Menu::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  m_phBr_Bk = &Layout.hBr_Menu;
  m_clr_Bk = Layout.clr_Menu_bck;
  CalcSize(0, 0);
  return TRUE;
}

void cDlg_Menu::SetMenuBttns(T_MENU_BTTN* table, bool pack) {
  RECT client;
  GetClientRect(&client);
  const int h = client.bottom - client.top - 2 * MENU_BTTN_TOP;
  int x = 3;
  for (T_MENU_BTTN* r = table; r->CtrlId != 0; ++r) {
    // Subclassing needs the bar's window and is done once per control: a button that already has a
    // window is only laid out again.
    if (!r->Bttn.m_hWnd) r->Bttn.SubclassDlgItem(r->CtrlId, this);
    if (r->bHidden) {
      r->Bttn.ShowWindow(SW_HIDE);
      continue;
    }
    if (!r->Bttn.IsWindowVisible()) r->Bttn.ShowWindow(SW_RESTORE);
    RECT rc;
    r->Bttn.GetWindowRect(&rc);
    ScreenToClient(&rc);
    if (!pack) x = rc.left;
    const int w = rc.right - rc.left;
    if (!r->Bttn.SetWindowPos(nullptr, x, MENU_BTTN_TOP, w, h, SWP_NOZORDER)) LOG_MSSG("SetWindowPos");
    // Width comes from the template, so with `pack` a first button 80 wide sits at x 3 and the
    // next starts at 3 + 80 + 3 = 86; a hidden one leaves x alone.
    x += w + 3;
  }
}

CWnd* cDlg_Menu::PageOwner() const { return pDlg_Appl ? static_cast<CWnd*>(pDlg_Appl) : m_pParent; }

bool cDlg_Menu::RadioChecked(UINT id) {
  CWnd* r = GetDlgItem(static_cast<int>(id));
  return r && r->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

void cDlg_Menu::OpenPage(cDlg_Form* page, int kind, UINT idd) {
  m_pChild = page;
  page->Create(kind, m_rcFree.left, m_rcFree.top, m_rcFree.right, m_rcFree.bottom, idd, PageOwner());
  if (page->IsWindow() && !page->IsWindowVisible()) page->ShowWindow(SW_SHOWNORMAL);
}
