// The access-permissions bar (see cdlg_ac.h): template 181 and the editor's two modes.
#include "prj/gui/client/cdlg_ac.h"

#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_pz.h"
#include "prj/gui/cntrls/layout.h"

// Runs a bar of push-like radio buttons that switches one shared editor, Dlg_PZ, between two
// modes. Radio clicks go through ShowEditor, which closes the open page and opens Dlg_PZ again
// with the other mode and template. The activate button hands over to Dlg_PZ.CheckCnfg.
T_MENU_BTTN AC_MenuBttns[3] = {{{}, IDC_AC_PERMISSIONS, 0}, {{}, IDC_AC_ZONES, 0}, {{}, 0, 0}};
cDlg_AC Dlg_AC;

namespace {

constexpr DWORD kTab = WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_NOTIFY | BS_FLAT;
const DLGTEMPLATE_T kAC_Dlg{
    IDD_DLG_AC, 0, 0, 484, 17, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 11, nullptr,
    {{"Button", IDC_AC_PERMISSIONS, " Разрешения прохода", 0, 0, 90, 17, kTab | WS_GROUP | WS_TABSTOP, 0},
     {"Button", IDC_AC_ZONES, "Зоны прохода (тонкая настройка)", 90, 0, 130, 17, kTab, 0},
     {"Button", IDC_AC_SCHEDULES, " Расписания ", 220, 0, 60, 17, kTab | WS_DISABLED, 0},
     {"Button", IDC_AC_CHECK, "", 464, 1, 15, 15, BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP, 0}}};
struct Templates {
  // Runs during static initialisation, so the template is registered before WardeskMain starts.
  Templates() { ui::RegisterDialogTemplate(&kAC_Dlg); }
} kTemplates;

}  // namespace

BEGIN_MESSAGE_MAP(cDlg_AC, cDlg_Menu)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_AC_PERMISSIONS, OnBnClickedRadioPermissions)
ON_BN_CLICKED(IDC_AC_SCHEDULES, OnBnClickedRadioSchedules)
ON_BN_CLICKED(IDC_AC_ZONES, OnBnClickedRadioZones)
ON_BN_CLICKED(IDC_AC_CHECK, OnBnClickedButtonActivate)
END_MESSAGE_MAP()

cDlg_AC::cDlg_AC() : cDlg_Menu(IDD_DLG_AC, nullptr) {}
cDlg_AC::~cDlg_AC() = default;

void cDlg_AC::DoDataExchange(CDataExchange* pDX) {
  cDlg_Menu::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_AC_CHECK, m_bttn_Check);
}

BOOL cDlg_AC::OnInitDialog() {
  cDlg_Menu::OnInitDialog();
  SetMenuBttns(AC_MenuBttns, true);
  m_bttn_Check.m_clrBk = Layout.clr_Dlg_Tree_bck;
  m_bttn_Check.m_clrImgFace = Layout.clr_BttnSave_bck;
  m_bttn_Check.SetTipText(u"Активировать разрешения прохода");
  m_bttn_Check.SetImgRes(IDB_AC_CHECK);
  // Checked before the handler call, because ShowEditor returns at once for an unchecked radio;
  // SetCheck itself sends no click.
  AC_MenuBttns[0].Bttn.SetCheck(BST_CHECKED);
  OnBnClickedRadioPermissions();
  return TRUE;
}

void cDlg_AC::ShowEditor(UINT radio, BYTE mode, UINT idd) {
  if (!RadioChecked(radio)) return;
  // A repeated click on the current mode leaves the open page as it is. Going from permissions to
  // zones compares 1 with 0, so the page is closed and reopened.
  if (m_pChild == &Dlg_PZ && Dlg_PZ.IsWindow() && Dlg_PZ.mMode == mode) return;
  if (m_pChild) CloseForm(m_pChild);
  // Set between close and open: the old page closes under its own mode, the new one opens under
  // the requested mode.
  Dlg_PZ.mMode = mode;
  OpenPage(&Dlg_PZ, 6, idd);
}

void cDlg_AC::OnBnClickedRadioPermissions() { ShowEditor(IDC_AC_PERMISSIONS, 1, IDD_DLG_PZ); }
void cDlg_AC::OnBnClickedRadioZones() { ShowEditor(IDC_AC_ZONES, 0, IDD_DLG_PZ_ZONES); }

void cDlg_AC::OnBnClickedButtonActivate() { Dlg_PZ.CheckCnfg(); }

void cDlg_AC::OnDestroy() {
  Default();
  if (m_pChild) CloseForm(m_pChild);
  // Dlg_AC is a global that outlives its window, so no stale page pointer may remain.
  m_pChild = nullptr;
}
