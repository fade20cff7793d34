// The settings bar (see cdlg_admin.h).
#include "prj/gui/client/cdlg_admin.h"

#include "prj/client/client.h"
#include "prj/gui/client/cdlg_admin_connection.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_pages.h"
#include "schema/wt/wt_curr_user.h"

namespace {

// BS_AUTORADIOBUTTON makes a click check the tab and uncheck its neighbours, while BS_PUSHLIKE
// draws it as a button. Only the first tab has WS_GROUP, so the four form one group.
constexpr DWORD kTab = WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_NOTIFY | BS_FLAT;
const DLGTEMPLATE_T kAdminDlg{IDD_DLG_ADMIN, 0, 0, 484, 17, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 11, nullptr,
                              {{"Button", IDC_TAB_CONNECTION, " Подключение к серверу ", 0, 0, 127, 17,
                                kTab | WS_GROUP | WS_TABSTOP, 0},
                               {"Button", IDC_TAB_SW_USERS, " Пользователи системы ", 127, 0, 115, 17, kTab, 0},
                               {"Button", IDC_TAB_FEEDBACK, " Выгрузка логов ", 242, 0, 105, 17, kTab, 0},
                               {"Button", IDC_TAB_SW_SETTINGS, " Общие настройки ", 347, 0, 105, 17, kTab, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kAdminDlg); }
} kTemplates;

struct ADMIN_PAGE {
  cDlg_Form* pPage;
  UINT IDD;
};
// Indexed by tab number: the order must match the first four entries of AdminMenuBttns and the
// numbers the OnTab... handlers pass to ShowPage.
const ADMIN_PAGE kPages[NUM_OF_ADMIN_TABS] = {
    {&Dlg_Admin_Connection, IDD_DLG_ADMIN_CONNECTION},
    {&Dlg_Admin_SW_Users, IDD_DLG_ADMIN_SW_USERS},
    {&Dlg_Admin_FeedBack, IDD_DLG_ADMIN_FEEDBACK},
    {&Dlg_Admin_SW_Settings, IDD_DLG_ADMIN_SW_SETTINGS},
};

}  // namespace

T_MENU_BTTN AdminMenuBttns[NUM_OF_ADMIN_TABS + 1] = {
    {{}, IDC_TAB_CONNECTION, 0}, {{}, IDC_TAB_SW_USERS, 0}, {{}, IDC_TAB_FEEDBACK, 0},
    {{}, IDC_TAB_SW_SETTINGS, 0}, {{}, 0, 0}};
cDlg_Admin Dlg_Admin;

BEGIN_MESSAGE_MAP(cDlg_Admin, cDlg_Form)
ON_BN_CLICKED(IDC_TAB_CONNECTION, OnTabConnection)
ON_BN_CLICKED(IDC_TAB_SW_USERS, OnTabSwUsers)
ON_BN_CLICKED(IDC_TAB_FEEDBACK, OnTabFeedBack)
ON_BN_CLICKED(IDC_TAB_SW_SETTINGS, OnTabSwSettings)
ON_WM_DESTROY()
END_MESSAGE_MAP()

cDlg_Admin::cDlg_Admin() : cDlg_Menu(IDD_DLG_ADMIN, nullptr) {}
cDlg_Admin::~cDlg_Admin() = default;

void cDlg_Admin::DoDataExchange(CDataExchange* pDX) { cDlg_Menu::DoDataExchange(pDX); }

// Sets the flags of tabs 1 and 3 only: the users tab needs an administrator and a server on this
// computer, the general settings tab just an administrator.
void cDlg_Admin::ArrangeMenuBttns() {
  const bool admin = CurrUser.Access[ACCESS_ADMIN] == 1;
  AdminMenuBttns[1].bHidden = admin && bSrvLocal ? 0 : 1;
  AdminMenuBttns[3].bHidden = admin ? 0 : 1;
  if (CWnd* users = GetDlgItem(IDC_TAB_SW_USERS)) {
    if (CurrUser.AccessCnt == 0) {
      users->EnableWindow(FALSE);
    } else {
      users->EnableWindow(bSrvConnected ? TRUE : FALSE);
      if (bSrvConnected) users->SendMessage(BM_SETCHECK, BST_UNCHECKED);
    }
  }
}

BOOL cDlg_Admin::OnInitDialog() {
  cDlg_Menu::OnInitDialog();
  // The flags have to be set before SetMenuBttns gets the array.
  ArrangeMenuBttns();
  SetMenuBttns(AdminMenuBttns, true);
  // With the server, the database and a stored address all present no page opens by itself.
  // Otherwise the connection page does, and its tab is checked first because ShowPage ignores an
  // unchecked tab.
  if (bSrvConnected && bDB_Connected && clCnfg.ServerIP != 0) return TRUE;
  AdminMenuBttns[0].Bttn.SetCheck(BST_CHECKED);
  ShowPage(0);
  return TRUE;
}

void cDlg_Admin::ShowPage(int tab) {
  if (AdminMenuBttns[tab].Bttn.GetCheck() != BST_CHECKED) return;
  const ADMIN_PAGE& pg = kPages[tab];
  // A click on the tab of the open page must not close and rebuild it, which would drop what was
  // typed there.
  if (m_pChild == pg.pPage) return;
  // The old page closes before m_pChild moves on to the new one.
  if (m_pChild) CloseForm(m_pChild);
  m_pChild = pg.pPage;
  pg.pPage->Create(5, m_rcFree.left, m_rcFree.top, m_rcFree.right, m_rcFree.bottom, pg.IDD, PageOwner());
  if (!pg.pPage->IsWindowVisible()) pg.pPage->ShowWindow(SW_SHOWNORMAL);
}

void cDlg_Admin::OnDestroy() {
  if (m_pChild) CloseForm(m_pChild);
  m_pChild = nullptr;
  Default();
}
