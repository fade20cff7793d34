// The personnel bar (see cdlg_pac.h): template 253, the staff page and the person search.
#include "prj/gui/client/cdlg_pac.h"

#include <cstring>

#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_cards_validation.h"
#include "prj/gui/client/cdlg_p_info.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/client/cdlg_pg_p.h"
#include "prj/gui/client/find_persone.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"

namespace {

// Runs the personnel bar: its radios open the persons page or the card validation, and its edit
// starts a search by name or card number. ShowPersones wires the persons page to the editor and
// the card before OpenPage creates it, and an existing page is only switched to the other kind of
// person. The hits appear in the popup AdjLB_FindPersone, which the bar shares with FindPersone
// and which the edit's focus notice shows or hides.
constexpr DWORD kTab = WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_NOTIFY | BS_FLAT;
// The visitors and validation radios are created without WS_VISIBLE and have no record in
// PAC_MenuBttns, so SetMenuBttns neither places nor shows them.
const DLGTEMPLATE_T kPAC_Dlg{
    IDD_DLG_PAC, 0, 0, 476, 17, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 11, nullptr,
    {{"Button", IDC_PAC_STAFF, " Сотрудники / Персонал ", 0, 0, 120, 17, kTab | WS_GROUP | WS_TABSTOP, 0},
     {"Button", IDC_PAC_VISITORS, " Посетители  ", 120, 0, 80, 17, kTab & ~WS_VISIBLE, 0},
     {"Button", IDC_PAC_VALIDATION, "Валидация карт", 200, 0, 80, 17, kTab & ~WS_VISIBLE, 0},
     {"Static", 0xFFFF, "Карта или Фамилия  ", 278, 4, 80, 10, SS_RIGHT | WS_VISIBLE, 0},
     {"Edit", IDC_PAC_FIND_TXT, "", 360, 3, 92, 12, ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
     {"Button", IDC_PAC_FIND, "", 456, 2, 14, 14, BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kPAC_Dlg); }
} kTemplates;

}  // namespace

T_MENU_BTTN PAC_MenuBttns[2] = {{{}, IDC_PAC_STAFF, 0}, {{}, 0, 0}};
cDlg_PAC Dlg_PAC;
cDlg_Form* pDlg_CardsValidation = &Dlg_CardsValidation;

BEGIN_MESSAGE_MAP(cDlg_PAC, cDlg_Form)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_PAC_STAFF, OnBnClickedRadioStaff)
ON_BN_CLICKED(IDC_PAC_VISITORS, OnBnClickedRadioVisitors)
ON_BN_CLICKED(IDC_PAC_FIND, OnBnClickedButtonFind)
ON_BN_CLICKED(IDC_PAC_VALIDATION, OnBnClickedRadioCardsValidation)
ON_EN_SETFOCUS(IDC_PAC_FIND_TXT, OnEnSetfocusFind)
END_MESSAGE_MAP()

cDlg_PAC::cDlg_PAC() : cDlg_Menu(IDD_DLG_PAC, nullptr) {}
cDlg_PAC::~cDlg_PAC() = default;

void cDlg_PAC::DoDataExchange(CDataExchange* pDX) {
  cDlg_Menu::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PAC_FIND_TXT, m_edit_Find);
  DDX_Control(pDX, IDC_PAC_FIND, m_bttn_Find);
}

BOOL cDlg_PAC::OnInitDialog() {
  cDlg_Menu::OnInitDialog();
  SetMenuBttns(PAC_MenuBttns, true);
  m_bttn_Find.m_clrBk = m_bttn_Find.m_clrImgFace = Layout.clr_Menu_bck;
  m_bttn_Find.SetTipText(u"Найти сотрудника");
  m_bttn_Find.SetImgRes(IDB_PAC_FIND);
  // The check comes before the handler call below, which returns at once when the staff button is
  // unchecked.
  PAC_MenuBttns[0].Bttn.SetCheck(BST_CHECKED);
  m_edit_Find.Init();
  OnBnClickedRadioStaff();
  return TRUE;
}

void cDlg_PAC::ShowPersones(std::int32_t kind) {
  if (Dlg_PG_P.IsWindow()) {
    // The page stays open and changes kind only when the editor is wired and shows another one, so
    // a repeated click does nothing.
    if (Dlg_PG_P.m_pDlg_Persone && Dlg_PG_P.m_pDlg_Persone->m_Kind != kind) Dlg_PG_P.SetPersoneKind(kind);
    return;
  }
  if (m_pChild) CloseForm(m_pChild);
  // These links are set before OpenPage because creating the page may already use them.
  Dlg_PG_P.m_pDlg_Persone = &Dlg_Persone;
  Dlg_Persone.m_Kind = PERSONE_KIND_STAFF;
  Dlg_PG_P.m_pChild = &Dlg_P_Info;
  OpenPage(&Dlg_PG_P, 3, IDD_DLG_PG_P);
}

void cDlg_PAC::OnBnClickedRadioStaff() {
  if (PAC_MenuBttns[0].Bttn.GetCheck() != BST_CHECKED) return;
  ShowPersones(PERSONE_KIND_STAFF);
}

void cDlg_PAC::OnBnClickedRadioVisitors() {
  if (!RadioChecked(IDC_PAC_VISITORS)) return;
  ShowPersones(PERSONE_KIND_VISITOR);
}

void cDlg_PAC::OnBnClickedRadioCardsValidation() {
  if (!RadioChecked(IDC_PAC_VALIDATION) || !pDlg_CardsValidation) return;
  if (m_pChild == pDlg_CardsValidation) return;
  // OpenPage overwrites m_pChild without closing anything, so the former page has to go first.
  if (m_pChild) CloseForm(m_pChild);
  OpenPage(pDlg_CardsValidation, 5, IDD_DLG_CARDS_VALIDATION);
}

void cDlg_PAC::OnBnClickedButtonFind() {
  // Takes at most 99 characters and the terminating zero.
  char text[100] = {};
  m_edit_Find.GetWindowTextA(text, sizeof text);
  if (!text[0]) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Введите фамилию (можно не полностью) или номер идентификатора", nullptr);
    m_edit_Find.SetFocus();
    return;
  }
  cBusyBar busy(&m_edit_Find, cBusyBar::Over);
  // The popup's anchor is the top right corner of the free area. m_rcFree is in the coordinates of
  // the window that owns the pages, so that window converts it to the screen.
  POINT anchor{m_rcFree.right, m_rcFree.top};
  if (CWnd* main = PageOwner()) main->ClientToScreen(&anchor);
  AdjLB_FindPersone.OwnerWnd = m_edit_Find.m_hWnd;
  // The focus back to the edit before the search: its focus notice toggles the popup, and
  // would hide the new hits at once.
  SetFocus();
  m_edit_Find.SetFocus();
  FindPersone(text, static_cast<int>(std::strlen(text)), anchor.x, anchor.y);
}

void cDlg_PAC::OnEnSetfocusFind() {
  // Nothing to toggle until a search has created the popup.
  if (!AdjLB_FindPersone.m_hWnd) return;
  if (AdjLB_FindPersone.IsWindowVisible()) AdjLB_FindPersone.ShowWindow(SW_HIDE);
  else AdjLB_FindPersone.ShowWindow(SW_SHOWNOACTIVATE);
}

void cDlg_PAC::OnDestroy() {
  Default();
  // The page belongs to the main window, or to the bar's parent without one, and would not go with
  // the bar's own window, so it is closed here. The null lets the next opening start without a
  // former page.
  if (m_pChild) CloseForm(m_pChild);
  m_pChild = nullptr;
}
