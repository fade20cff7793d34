// The access-permission editor (see cdlg_pz.h): templates 259 and 174, the two tick trees,
// permitting and withdrawing objects, the working-time marks, new and deleted departments and
// the information texts.
#include "prj/gui/client/cdlg_pz.h"

#include <cstring>

#include "prj/client/init.h"
#include "prj/data/pg_tree.h"
#include "prj/dataexch/hw_ao.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_help.h"
#include "prj/gui/client/cdlg_pg_p.h"
#include "prj/gui/client/pg_add.h"
#include "prj/gui/cntrls/f_extree.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/client/page_util.h"

// The editor object outlives its window. OnInitDialog publishes it through pDlg_PZ and loads the
// trees; OnDestroy withdraws the pointer and resets the selection counters.
cDlg_PZ Dlg_PZ;

namespace {

// The buttons draw themselves: their picture and tip come from kBttns when the dialog opens, so
// their texts in the templates are empty.
constexpr DWORD kImg = BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP;
// For buttons that must be seen but give no command: a disabled button sends no click.
constexpr DWORD kImgOff = kImg | WS_DISABLED;
// Without WS_VISIBLE the button exists and can be bound, but does not show.
constexpr DWORD kImgHidden = BS_OWNERDRAW | WS_TABSTOP;
constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
// TVS_CHECKBOXES gives the ticks by which the handlers find their departments, objects and zones.
// TVS_SHOWSELALWAYS keeps the selection visible when the focus moves to a button.
constexpr DWORD kTree = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_CHECKBOXES |
                        WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_BORDER;
// CBS_DROPDOWN has an edit part, so a name can be typed as well as picked from kPresetNames.
constexpr DWORD kCombo = CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | BS_MULTILINE | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kFrame = SS_OWNERDRAW | WS_VISIBLE;
const char kCopyText[] = " Копировать разрешения прохода \r\nиз группы верхнего уровня";

// Permissions: the objects, the move buttons, the departments and their column.
const DLGTEMPLATE_T kPZ_Dlg{
    IDD_DLG_PZ, 0, 0, 330, 262, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", IDC_PZ_FRAME_AO, "", 4, 2, 144, 258, kFrame, 0},
     {"Static", IDC_PZ_CAP_AO, "Объекты доступа", 10, 6, 132, 10, kText, 0},
     {"SysTreeView32", IDC_PZ_TREE_AO, "", 10, 18, 132, 236, kTree, 0},
     {"Button", IDC_PZ_ADD_PG_PZ, "", 153, 100, 16, 16, kImg, 0},
     {"Button", IDC_PZ_DEL_PG_PZ, "", 153, 122, 16, 16, kImg, 0},
     {"Static", IDC_PZ_FRAME_PG, "", 174, 2, 152, 258, kFrame, 0},
     {"Static", IDC_PZ_CAP_PG, "Подразделения/ группы лиц", 180, 6, 120, 10, kText, 0},
     {"Button", IDC_PZ_INFO_PG, "", 304, 4, 14, 14, kImgHidden, 0},
     {"Button", IDC_PZ_INFO_AP, "", 126, 4, 14, 14, kImgHidden, 0},
     {"SysTreeView32", IDC_PZ_TREE_PG, "", 180, 18, 140, 160, kTree, 0},
     {"ComboBox", IDC_PZ_NAME_PG, "", 180, 184, 140, 80, kCombo, 0},
     {"Button", IDC_PZ_COPY, kCopyText, 180, 200, 140, 18, kCheck, 0},
     {"Static", IDC_PZ_LINE, "", 180, 222, 140, 1, SS_ETCHEDHORZ | WS_VISIBLE, 0},
     {"Button", IDC_PZ_SET_MRV, "", 180, 238, 16, 16, kImg, 0},
     {"Button", IDC_PZ_CLR_MRV, "", 198, 238, 16, 16, kImg, 0},
     {"Button", IDC_PZ_DEL_PG, "", 268, 238, 16, 16, kImg, 0},
     {"Button", IDC_PZ_ADD_SUB_PG, "", 286, 238, 16, 16, kImg, 0},
     {"Button", IDC_PZ_ADD_PG, "", 304, 238, 16, 16, kImg, 0}}};

// Fine tuning: the objects with their points, the pass zones, the departments; the zone
// and device buttons are placeholders created disabled.
const DLGTEMPLATE_T kPZ_ZonesDlg{
    IDD_DLG_PZ_ZONES, 0, 0, 480, 262, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", IDC_PZ_FRAME_AO, "", 4, 2, 144, 258, kFrame, 0},
     {"Static", IDC_PZ_CAP_AO, "Объекты и точки доступа", 10, 6, 116, 10, kText, 0},
     {"Button", IDC_PZ_INFO_AP, "", 128, 4, 14, 14, kImg, 0},
     {"SysTreeView32", IDC_PZ_TREE_AO, "", 10, 18, 132, 236, kTree, 0},
     {"Button", IDC_PZ_ADD_DEV, "", 152, 60, 16, 16, kImgOff, 0},
     {"Button", IDC_PZ_DEL_ITEM, "", 152, 80, 16, 16, kImgOff, 0},
     {"Button", IDC_PZ_ADD_MRV, "", 152, 100, 16, 16, kImgOff, 0},
     {"Button", IDC_PZ_DEL_MRV, "", 152, 120, 16, 16, kImgOff, 0},
     {"Button", IDC_PZ_ALL_ALLOWED, "", 152, 140, 16, 16, kImgOff, 0},
     {"Button", IDC_PZ_DEL_ALL_ALLOWED, "", 152, 160, 16, 16, kImgOff, 0},
     {"Button", IDC_PZ_STAFF_ONLY, "", 152, 180, 16, 16, kImgOff, 0},
     {"Button", IDC_PZ_DEL_STAFF_ONLY, "", 152, 200, 16, 16, kImgOff, 0},
     {"Static", IDC_PZ_LBL_PZ, "Зоны прохода", 176, 6, 110, 10, kText, 0},
     {"Button", IDC_PZ_INFO_PZ, "", 290, 4, 14, 14, kImg, 0},
     {"SysTreeView32", IDC_PZ_TREE_PZ, "", 176, 18, 128, 200, kTree, 0},
     {"Edit", IDC_PZ_EDIT, "", 176, 222, 128, 12, ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
     {"Button", IDC_PZ_ADD_PZ, "", 270, 238, 16, 16, kImgOff, 0},
     {"Button", IDC_PZ_DEL_PZ, "", 288, 238, 16, 16, kImgOff, 0},
     {"Button", IDC_PZ_ADD_PG_PZ, "", 308, 100, 16, 16, kImgOff, 0},
     {"Button", IDC_PZ_DEL_PG_PZ, "", 308, 122, 16, 16, kImgOff, 0},
     {"Static", IDC_PZ_FRAME_PG, "", 328, 2, 148, 258, kFrame, 0},
     {"Static", IDC_PZ_CAP_PG, "Подразделения/ группы лиц", 334, 6, 116, 10, kText, 0},
     {"Button", IDC_PZ_INFO_PG, "", 454, 4, 14, 14, kImg, 0},
     {"SysTreeView32", IDC_PZ_TREE_PG, "", 334, 18, 136, 160, kTree, 0},
     {"ComboBox", IDC_PZ_NAME_PG, "", 334, 184, 136, 80, kCombo, 0},
     {"Button", IDC_PZ_COPY, kCopyText, 334, 200, 136, 18, kCheck, 0},
     {"Button", IDC_PZ_SET_MRV, "", 334, 238, 16, 16, kImgOff, 0},
     {"Button", IDC_PZ_DEL_PG, "", 418, 238, 16, 16, kImgOff, 0},
     {"Button", IDC_PZ_ADD_SUB_PG, "", 436, 238, 16, 16, kImgOff, 0},
     {"Button", IDC_PZ_ADD_PG, "", 454, 238, 16, 16, kImgOff, 0}}};
// Registers both templates while the program's static objects are being built, before a dialog can
// ask for them. It stands below the two tables because objects of one source file are initialised
// in the order of their definition.
struct Templates {
  Templates() {
    ui::RegisterDialogTemplate(&kPZ_Dlg);
    ui::RegisterDialogTemplate(&kPZ_ZonesDlg);
  }
} kTemplates;

// Offered in the name box as suggestions; NewPG takes whatever text is in the box.
const WCHAR* const kPresetNames[] = {u"Администрация", u"Бухгалтерия", u"Отдел кадров", u"Фитнесс-центр",
                                     u"Основная",      u"Здание",      u"Этаж"};

// The image buttons: control, the modes that bind it (1 permissions, 2 fine tuning), tip, picture.
struct PZ_BTTN {
  // The control's identifier is looked up in the dialog before binding, so an entry whose button
  // is not in the template is passed over.
  UINT id;
  // A bit mask, tested against the result of ModeBit: 3 binds the button in both modes, 2 in fine
  // tuning alone.
  int modes;
  const WCHAR* tip;
  UINT img;
};
constexpr int M_PZ = 1, M_ZONES = 2, M_BOTH = 3;
// The position in this table is also the index into m_bttn: DoDataExchange binds the button and
// OnInitDialog gives it its tip and picture by the same number. A new entry needs a place in
// m_bttn too.
const PZ_BTTN kBttns[] = {
    {IDC_PZ_ADD_PG_PZ, M_BOTH, u"Разрешить проход подразделению / группе лиц через выбранные зоны прохода", 244},
    {IDC_PZ_DEL_PG_PZ, M_BOTH, u"Удалить зону прохода из списка разрешенных зон для подразделения / группы лиц", 245},
    {IDC_PZ_ADD_PG, M_BOTH, u"Добавить подразделение/ группу лиц", 239},
    {IDC_PZ_ADD_SUB_PG, M_BOTH, u"Добавить подгруппу лиц в выбранное подразделение", 238},
    {IDC_PZ_DEL_PG, M_BOTH, u"Удалить подразделение/ подгруппу", 245},
    {IDC_PZ_SET_MRV, M_BOTH, u"Устройство контроля рабочего времени", 252},
    {IDC_PZ_CLR_MRV, M_PZ, u"Устройство не участвует в контроле рабочего времени", 251},
    {IDC_PZ_INFO_AP, M_BOTH, u"Информация. Точки доступа.", 263},
    {IDC_PZ_INFO_PG, M_BOTH, u"Информация. Подразделения/ группы лиц.", 263},
    {IDC_PZ_INFO_PZ, M_ZONES, u"Информация. Зоны прохода.", 263},
    {IDC_PZ_ADD_PZ, M_ZONES, u"Добавить зону прохода", 234},
    {IDC_PZ_DEL_PZ, M_ZONES, u"Удалить зону прохода", 245},
    {IDC_PZ_ADD_DEV, M_ZONES, u"Добавить устройство в зону прохода", 244},
    {IDC_PZ_DEL_ITEM, M_ZONES, u"Удалить устройство", 245},
    {IDC_PZ_ADD_MRV, M_ZONES, u"Общий проход. Устройство контроля рабочего времени.", 250},
    {IDC_PZ_DEL_MRV, M_ZONES, u"Устройство не участвует в контроле рабочего времени", 251},
    {IDC_PZ_DEL_ALL_ALLOWED, M_ZONES, u"Удалить свойство \"разрешено всем\"", 269},
    {IDC_PZ_ALL_ALLOWED, M_ZONES, u"\"Разрешено всем\" - устройство общего прохода", 267},
    {IDC_PZ_DEL_STAFF_ONLY, M_ZONES, u"Удалить свойство \"только для сотрудников\"", 269},
    {IDC_PZ_STAFF_ONLY, M_ZONES, u"\"только для сотрудников\"", 265},
};
// Stops the build when the table grows or shrinks, as a reminder that m_bttn is indexed by it.
static_assert(sizeof kBttns / sizeof kBttns[0] == 20);

// Mode 1 is the permissions dialog; another value counts as fine tuning.
int ModeBit(BYTE mode) { return mode == 1 ? M_PZ : M_ZONES; }

void UserError(const WCHAR* text, const WCHAR* hint = nullptr) { MsgBox(INFO_KIND_ERR, TXT_USER_ERR, text, hint); }

// Follows the chain that starts at PG_Tree.GetFirst(), and is null after the last department. The
// handlers use it to find ticked departments whatever their level in the tree.
T_ELEM_PG* NextPG(T_ELEM_PG* p) { return static_cast<T_ELEM_PG*>(static_cast<T_TREE_ELEM*>(p->pNE.get())); }

// Opens the text as a modal dialog, so the call returns when the user closes it.
void ShowHelp(CWnd* owner, int topic) {
  cDlg_Help help(owner);
  help.m_nHelp = topic;
  help.DoModal();
}

}  // namespace

// One map serves both templates: a button the current template lacks sends no message, so its
// entry does no harm. The four property buttons share one handler.
BEGIN_MESSAGE_MAP(cDlg_PZ, cDlg_Form)
ON_WM_DESTROY()
ON_BN_CLICKED(1030, OnBnClickedCheckCnfg)
ON_BN_CLICKED(IDC_PZ_ADD_PG_PZ, OnBnClickedButtonAddPgPz)
ON_BN_CLICKED(IDC_PZ_DEL_PG_PZ, OnBnClickedButtonDelPgPz)
ON_BN_CLICKED(IDC_PZ_ADD_PG, OnBnClickedButtonAddPg)
ON_BN_CLICKED(IDC_PZ_ADD_SUB_PG, OnBnClickedButtonAddSubPg)
ON_BN_CLICKED(IDC_PZ_DEL_PG, OnBnClickedButtonDelPg)
ON_BN_CLICKED(IDC_PZ_SET_MRV, OnBnClickedButtonSetMrv)
ON_BN_CLICKED(IDC_PZ_CLR_MRV, OnBnClickedButtonClrMrv)
ON_BN_CLICKED(IDC_PZ_INFO_AP, OnBnClickedButtonInfoAP)
ON_BN_CLICKED(IDC_PZ_INFO_PZ, OnBnClickedButtonInfoPZ)
ON_BN_CLICKED(IDC_PZ_INFO_PG, OnBnClickedButtonInfoPG)
ON_BN_CLICKED(IDC_PZ_ADD_PZ, OnBnClickedButtonAddPassZone)
ON_BN_CLICKED(IDC_PZ_DEL_PZ, OnBnClickedButtonDelPz)
ON_BN_CLICKED(IDC_PZ_ADD_DEV, OnBnClickedButtonAddDevToPassZone)
ON_BN_CLICKED(IDC_PZ_DEL_ITEM, OnBnClickedButtonDelItem)
ON_BN_CLICKED(IDC_PZ_ADD_MRV, OnBnClickedButtonAddMrv)
ON_BN_CLICKED(IDC_PZ_DEL_MRV, OnBnClickedButtonDelMrv)
ON_BN_CLICKED(IDC_PZ_DEL_ALL_ALLOWED, OnBnClickedButtonNone)
ON_BN_CLICKED(IDC_PZ_ALL_ALLOWED, OnBnClickedButtonNone)
ON_BN_CLICKED(IDC_PZ_DEL_STAFF_ONLY, OnBnClickedButtonNone)
ON_BN_CLICKED(IDC_PZ_STAFF_ONLY, OnBnClickedButtonNone)
END_MESSAGE_MAP()

cDlg_PZ::cDlg_PZ(CWnd* parent) : cDlg_Form(IDD_DLG_PZ_ZONES, parent) {}
cDlg_PZ::~cDlg_PZ() = default;

// Binds the controls to the members. It depends on mMode, so the mode has to be set before the
// window is created.
void cDlg_PZ::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PZ_TREE_AO, m_tree_AO);
  DDX_Control(pDX, IDC_PZ_TREE_PG, m_tree_PG);
  // The zone tree, like the edit below, is in the fine tuning template alone; in the permissions
  // dialog the member stays without a window.
  if (GetDlgItem(IDC_PZ_TREE_PZ)) DDX_Control(pDX, IDC_PZ_TREE_PZ, m_tree_PZ);
  DDX_Control(pDX, IDC_PZ_FRAME_AO, m_frame_AO);
  DDX_Control(pDX, IDC_PZ_FRAME_PG, m_frame_PG);
  DDX_Control(pDX, IDC_PZ_CAP_AO, m_cap_AO);
  DDX_Control(pDX, IDC_PZ_CAP_PG, m_cap_PG);
  DDX_Control(pDX, IDC_PZ_NAME_PG, m_cb_NamePG);
  if (GetDlgItem(IDC_PZ_EDIT)) DDX_Control(pDX, IDC_PZ_EDIT, m_edit);
  const int bit = ModeBit(mMode);
  for (std::size_t i = 0; i < sizeof kBttns / sizeof kBttns[0]; ++i)
    if ((kBttns[i].modes & bit) && GetDlgItem(static_cast<int>(kBttns[i].id)))
      DDX_Control(pDX, static_cast<int>(kBttns[i].id), m_bttn[i]);
}

// Fills the trees, dresses the buttons and lays out the departments column. The base call comes
// first, as it runs DoDataExchange: the trees and buttons used below have no windows before it.
BOOL cDlg_PZ::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  // Other parts of the program reach the open editor, its department tree and its mode through
  // these pointers.
  pDlg_PZ = this;
  pTreePG_PZ = &m_tree_PG;
  pMode_PZ = &mMode;
  // The trees are about to be loaded afresh, so the counters of ticked departments and zones start
  // from zero.
  cnt_SelPG = cnt_SelPZ = 0;
  m_clr_Bk = Layout.clr_Dlg_Tree_bck;
  m_phBr_Bk = &Layout.hBr_Tree;

  m_tree_AO.SetImageList(hImgList, TVSIL_NORMAL);
  LoadAO(&m_tree_AO, mMode == 1 ? 3 : 1);
  m_tree_AO.m_SelMode = 3;
  // CanSelect_AO and, below, CanSelect_PG are hooks the trees use to decide what may be ticked;
  // several objects may be ticked at once.
  m_tree_AO.m_pCanSelect = CanSelect_AO;
  m_tree_AO.m_bMultiSel = true;

  m_tree_PG.SetImageList(hImgList, TVSIL_NORMAL);
  ::LoadPG(&m_tree_PG, &PG_Tree, hImgList ? iImg_261 : -1, 1);
  m_tree_PG.m_SelMode = 3;
  m_tree_PG.m_pCanSelect = CanSelect_PG;
  // Each zone item in the picture of its working-time mark.
  for (T_ELEM_PG* d = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); d && hImgList; d = NextPG(d))
    for (LIST_ELEM* p = d->Data.list_AO.GetFirst(); p; p = p->pNE) {
      auto* z = static_cast<T_ELEM_PG_AO*>(p);
      // The same threshold and pictures as in SetMrvMark; both places must change together, or a
      // mark would look different after the dialog is reopened.
      const int pic = z->MRV_Mark >= PG_AO_MRV_MARK ? iImg_236 : iImg_133;
      if (z->TreeItemData.hItem) m_tree_PG.SetItemImage(static_cast<HTREEITEM>(z->TreeItemData.hItem), pic, pic);
    }

  const int bit = ModeBit(mMode);
  for (std::size_t i = 0; i < sizeof kBttns / sizeof kBttns[0]; ++i) {
    // Passes over buttons of the other mode and buttons that were not bound.
    if (!(kBttns[i].modes & bit) || !m_bttn[i].m_hWnd) continue;
    m_bttn[i].m_clrBk = m_bttn[i].m_clrImgFace = Layout.clr_Dlg_Tree_bck;
    m_bttn[i].SetTipText(kBttns[i].tip);
    m_bttn[i].SetImgRes(kBttns[i].img);
  }
  m_frame_AO.Init();
  m_frame_PG.Init();
  for (const WCHAR* n : kPresetNames) m_cb_NamePG.AddString(n);

  // The departments column from the bottom up: the button row, then the separator, the copy
  // box and the name each above the one before, and the tree down to the name.
  const RECT fr = ChildRect(this, IDC_PZ_FRAME_PG);
  const RECT cb = ChildRect(this, IDC_PZ_NAME_PG);
  const RECT b = ChildRect(this, IDC_PZ_ADD_PG);
  const INT bw = b.right - b.left, bh = b.bottom - b.top;
  // The gap under the button row equals the gap between the frame's left side and the name box.
  // With the frame's bottom at 500, a gap of 12 and buttons 24 high, the row starts at 464.
  INT y = fr.bottom - (cb.left - fr.left) - bh;
  INT x = cb.right - bw;
  // Placed from right to left, starting flush with the right edge of the name box. With that edge
  // at 300, buttons 24 wide and a spacing of 6, they stand at 276, 246 and 216.
  for (UINT id : {IDC_PZ_ADD_PG, IDC_PZ_ADD_SUB_PG, IDC_PZ_DEL_PG}) {
    MoveTo(this, static_cast<int>(id), x, y);
    x -= bw + Layout.DX_CNTRLS;
  }
  x = cb.left;
  // Placed from left to right in the same row. The fine tuning template has no clear button, so
  // there the set button takes the first place.
  for (UINT id : {IDC_PZ_CLR_MRV, IDC_PZ_SET_MRV}) {
    if (!GetDlgItem(static_cast<int>(id))) continue;
    MoveTo(this, static_cast<int>(id), x, y);
    x += bw + Layout.DX_CNTRLS;
  }
  y -= Layout.DX_CNTRLS;
  for (UINT id : {IDC_PZ_LINE, IDC_PZ_COPY, IDC_PZ_NAME_PG}) {
    // A control missing from the template takes up no height: the one above it moves down into its
    // place.
    if (!GetDlgItem(static_cast<int>(id))) continue;
    const RECT r = ChildRect(this, static_cast<int>(id));
    // A drop-down combo's window reaches below its edit part; its edit part counts.
    const INT h = id == IDC_PZ_NAME_PG ? static_cast<INT>(m_cb_NamePG.SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(-1))) + 6
                                       : r.bottom - r.top;
    // y is the top of the control placed before, and becomes the top of this one. From 458, a
    // height of 20 and a spacing of 4 lead to 434, from which the next is counted.
    y -= h + Layout.DY_CNTRLS;
    MoveTo(this, static_cast<int>(id), r.left, y);
  }
  const RECT tr = ChildRect(this, IDC_PZ_TREE_PG);
  // The tree keeps its place and width and is stretched down to the name box. With the name at
  // 400, a spacing of 4 and the tree's top at 30, it becomes 366 high.
  m_tree_PG.SetWindowPos(nullptr, 0, 0, tr.right - tr.left, y - Layout.DY_CNTRLS - tr.top, SWP_NOMOVE | SWP_NOZORDER);

  if (mMode != 1 && m_edit.m_hWnd) m_edit.Init();
  // New departments copy the passage permissions of the upper group unless the user clears this
  // box; NewPG reads it at the time of the click.
  CheckDlgButton(IDC_PZ_COPY, BST_CHECKED);
  return TRUE;
}

bool cDlg_PZ::CheckCnfg() { return PZ_CheckCnfg(); }
void cDlg_PZ::OnBnClickedCheckCnfg() { CheckCnfg(); }

// Common end of both add buttons. A parent of 0 makes a top-level department; an empty name is
// refused with the focus put back on the name box.
void cDlg_PZ::NewPG(HTREEITEM parent) {
  WCHAR name[131] = {};
  m_cb_NamePG.GetWindowText(name, 131);
  if (!name[0]) {
    UserError(u"Введите название подразделения");
    m_cb_NamePG.SetFocus();
    return;
  }
  const bool copy = IsDlgButtonChecked(IDC_PZ_COPY) == BST_CHECKED;
  // Result 18 also returns the user to the name box; on other results the focus stays where it is.
  if (AddPG(&m_tree_PG, name, parent, PG_TYPE_PZ, copy, false) == 18) m_cb_NamePG.SetFocus();
}

void cDlg_PZ::OnBnClickedButtonAddPg() { NewPG(0); }

void cDlg_PZ::OnBnClickedButtonAddSubPg() {
  T_ELEM_PG* parent = nullptr;
  // The counter saves the search when nothing is ticked. If several departments are ticked, the
  // first in list order becomes the parent.
  if (cnt_SelPG != 0)
    for (T_ELEM_PG* p = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); p && !parent; p = NextPG(p))
      if (p->EDT >= static_cast<DWORD>(PG_TYPE_PZ) && p->TreeItemData.IsChecked) parent = p;
  if (!parent) {
    UserError(u"Не выбрано подразделение, в которое нужно добавить группу");
    return;
  }
  NewPG(static_cast<HTREEITEM>(parent->TreeItemData.hItem));
}

// Deletes the first ticked department in list order, with its subgroups and their persons, after a
// confirmation. The actual work is done by DelPG, which the departments page uses too.
void cDlg_PZ::OnBnClickedButtonDelPg() {
  T_ELEM_PG* pE = nullptr;
  for (T_ELEM_PG* p = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); p && !pE; p = NextPG(p))
    if (p->EDT >= static_cast<DWORD>(PG_TYPE_PZ) && p->EDT < static_cast<DWORD>(PG_TYPE_NOT_PG) &&
        p->TreeItemData.IsChecked)
      pE = p;
  if (!pE) {
    UserError(u"Не выбрано подразделение или подгруппа");
    return;
  }
  const HTREEITEM item = static_cast<HTREEITEM>(pE->TreeItemData.hItem);
  // Always asked: the deletion takes the department's persons with it.
  bool sub = false;
  // Looks for a real subgroup among the item's children. The permitted zones hang under the
  // department as well, but with TREE_SUBITEM_KIND, so a department that has zones and no
  // subgroups gets the shorter question.
  for (HTREEITEM c = m_tree_PG.GetChildItem(item); c && !sub; c = m_tree_PG.GetNextSiblingItem(c)) {
    const auto* h = reinterpret_cast<const T_ELEM_HEAD*>(m_tree_PG.GetItemData(c));
    sub = h && h->TreeItemData.Kind == TREE_ITEM_KIND;
  }
  const INT_PTR answer =
      sub ? MsgBoxDel(TXT_ATTENTION, u"Вы действительно хотите удалить подразделение и все подгруппы в нём?",
                      u"При этом будут также удалены все сотрудники данного подразделения и подгрупп.")
          : MsgBoxDel(TXT_ATTENTION, u"Вы действительно хотите удалить подразделение?",
                      u"При этом будут также удалены все сотрудники данного подразделения.");
  if (answer != IDOK) return;
  cBusyBar busy(this, cBusyBar::Centred);
  // Each department's item (its zones' with it) leaves the tree before the department is
  // freed: the tree paints while the next one's device requests run, and after a failure
  // only the departments still there keep items.
  const int r = DelPG(pE, &m_tree_PG);
  if (r != 0) {
    MsgBoxDataExch(TXT_SYS_ERR, r, nullptr);
    return;
  }
  // The ticked department is gone, so its tick no longer counts. The test keeps the counter from
  // falling below zero.
  if (cnt_SelPG > 0) --cnt_SelPG;
}

// Permits each ticked object to each ticked department. It changes the lists in memory, the two
// counters and the tree; nothing is written to the database here.
void cDlg_PZ::OnBnClickedButtonAddPgPz() {
  if (mMode != 1) return;
  if (cnt_SelPG == 0) {
    UserError(u"Выберите подразделение или группу лиц");
    return;
  }
  int chosen = 0;
  for (T_ELEM_PG* d = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); d; d = NextPG(d)) {
    if (!d->TreeItemData.IsChecked || d->EDT >= static_cast<DWORD>(PG_TYPE_NOT_PG)) continue;
    for (T_TREE_ELEM* t = AO_Tree.GetFirst(); t; t = static_cast<T_TREE_ELEM*>(t->pNE.get())) {
      auto* a = static_cast<T_ELEM_AO*>(t);
      // An object counts when it is a location that has at least one access point; other ticked
      // items are passed over in silence.
      if (!a->TreeItemData.IsChecked || a->EDT != HW_CNFG_IT_LOCATION || a->list_AP.GetCnt() == 0) continue;
      // Counted before the test for duplicates, so choosing an object the department already has
      // brings no "choose objects" message. It counts pairs: two departments and three objects
      // give 6.
      ++chosen;
      bool held = false;
      // An object is recognised by its iE, which the new zone takes over below, so a second click
      // adds nothing.
      for (LIST_ELEM* p = d->Data.list_AO.GetFirst(); p && !held; p = p->pNE) held = p->iE == a->iE;
      if (held) continue;
      T_ELEM_PG_AO z;
      z.iE = a->iE;
      z.EDT = EDT_PG_AO;
      // The link back to the object lets OnBnClickedButtonDelPgPz lower the object's own counter
      // later.
      z.pAO = a;
      z.Flags = 1;
      z.MRV_Mark = 0;
      // Copies the whole array by the size of the target, so both Txt arrays must have the same
      // length.
      std::memcpy(z.Txt, a->Txt, sizeof z.Txt);
      auto* pz = static_cast<T_ELEM_PG_AO*>(d->Data.list_AO.AddKeepId(&z, sizeof z));
      if (!pz) continue;
      // Two counters move together: the department's number of objects and the object's number of
      // departments. The import on the departments page looks at cnt_AO to decide whether cards
      // can be bound.
      ++d->Data.cnt_AO;
      ++a->cnt_PG;
      const HTREEITEM zi = m_tree_PG.InsertItem(pz->Txt, TREE_SUBITEM_KIND, static_cast<HTREEITEM>(d->TreeItemData.hItem),
                                                TVI_FIRST, hImgList ? iImg_133 : -1, nullptr);
      // Without a tree item the permission still stands in the department's list; it is just not
      // shown.
      if (!zi) continue;
      // The item refers to the element in the department's list, not to the local z, which is gone
      // after this pass.
      m_tree_PG.SetItemData(zi, pz, TREE_SUBITEM_KIND, 0);
      m_tree_PG.SetItemColor(&pz->TreeItemData, Layout.clr_ITEM_INACTIVE);
    }
  }
  if (chosen == 0) UserError(u"Выберите объекты прохода");
}

// Withdraws the ticked zones from their departments and undoes both counters that
// OnBnClickedButtonAddPgPz raised. Like that method, it works in memory.
void cDlg_PZ::OnBnClickedButtonDelPgPz() {
  if (cnt_SelPZ == 0) {
    UserError(u"Не выбрана зона доступа");
    return;
  }
  for (T_ELEM_PG* d = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); d; d = NextPG(d)) {
    for (LIST_ELEM* p = d->Data.list_AO.GetFirst(); p;) {
      auto* z = static_cast<T_ELEM_PG_AO*>(p);
      if (!z->TreeItemData.IsChecked) {
        // The step forward is made here for a zone that stays; for a removed one, Del returns the
        // element that follows.
        p = p->pNE;
        continue;
      }
      // The object may be absent, and its counter is not taken below zero.
      if (T_ELEM_AO* a = z->pAO.get(); a && a->cnt_PG > 0) --a->cnt_PG;
      // The handle is read before Del frees the zone, since the tree item is deleted after it.
      const HTREEITEM item = static_cast<HTREEITEM>(z->TreeItemData.hItem);
      p = d->Data.list_AO.Del(z);
      --d->Data.cnt_AO;
      if (item) m_tree_PG.DeleteItem(item);
      if (cnt_SelPZ > 0) --cnt_SelPZ;
    }
  }
}

// Sets or clears the working-time mark on the ticked zones and unticks them, so a second click on
// the button finds none of them. Mark 0 gives the ordinary picture; PG_AO_MRV_MARK and above give
// the marked one.
void cDlg_PZ::SetMrvMark(LONG mark) {
  const int pic = mark >= PG_AO_MRV_MARK ? iImg_236 : iImg_133;
  for (T_ELEM_PG* d = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); d; d = NextPG(d)) {
    for (LIST_ELEM* p = d->Data.list_AO.GetFirst(); p; p = p->pNE) {
      auto* z = static_cast<T_ELEM_PG_AO*>(p);
      if (z->EDT != EDT_PG_AO || !z->TreeItemData.IsChecked) continue;
      // The tick lives in three places: the tree's picture, the element's flag and the counter.
      // All three must change, or the next check of cnt_SelPZ would be wrong.
      m_tree_PG.UnCheck(&z->TreeItemData);
      z->TreeItemData.IsChecked = 0;
      if (cnt_SelPZ > 0) --cnt_SelPZ;
      if (z->TreeItemData.hItem && hImgList)
        m_tree_PG.SetItemImage(static_cast<HTREEITEM>(z->TreeItemData.hItem), pic, pic);
      // Set whether or not the zone has a tree item; OnInitDialog chooses the picture from this
      // value when the dialog is opened again.
      z->MRV_Mark = mark;
    }
  }
}

void cDlg_PZ::OnBnClickedButtonSetMrv() {
  // Works in the permissions dialog alone. With no zone ticked it changes nothing and gives no
  // message, unlike the clear button below.
  if (mMode == 1) SetMrvMark(PG_AO_MRV_MARK);
}

void cDlg_PZ::OnBnClickedButtonClrMrv() {
  // Tested before the mode, so the message about a missing choice appears in either mode.
  if (cnt_SelPZ == 0) {
    UserError(u"Не выбран объект доступа");
    return;
  }
  if (mMode == 1) SetMrvMark(0);
}

void cDlg_PZ::OnBnClickedButtonInfoAP() { ShowHelp(this, HELP_AO_AP); }
void cDlg_PZ::OnBnClickedButtonInfoPZ() { ShowHelp(this, HELP_PZ); }
void cDlg_PZ::OnBnClickedButtonInfoPG() { ShowHelp(this, HELP_PG); }

void cDlg_PZ::OnBnClickedButtonAddPassZone() { ::MessageBoxW(m_hWnd, u"OnBnClickedButtonAddPassZone", u"", MB_OK); }
void cDlg_PZ::OnBnClickedButtonDelPz() { ::MessageBoxW(m_hWnd, u"OnBnClickedButtonDelPz", u"", MB_OK); }
void cDlg_PZ::OnBnClickedButtonAddDevToPassZone() {
  ::MessageBoxW(m_hWnd, u"OnBnClickedButtonAddDevToPassZone", u"", MB_OK);
}
void cDlg_PZ::OnBnClickedButtonDelItem() { ::MessageBoxW(m_hWnd, u"OnBnClickedButtonDelItem", u"", MB_OK); }
void cDlg_PZ::OnBnClickedButtonAddMrv() { ::MessageBoxW(m_hWnd, u"OnBnClickedButtonAddMrv", u"", MB_OK); }
void cDlg_PZ::OnBnClickedButtonDelMrv() { ::MessageBoxW(m_hWnd, u"OnBnClickedButtonDelMrv", u"", MB_OK); }
void cDlg_PZ::OnBnClickedButtonNone() {}

// Withdraws the pointers set by OnInitDialog before the window is gone, so that code testing
// pDlg_PZ or pTreePG_PZ for null does not reach a closed dialog. Default() then passes the message
// on to the standard handling.
void cDlg_PZ::OnDestroy() {
  pDlg_PZ = nullptr;
  pTreePG_PZ = nullptr;
  cnt_SelPG = cnt_SelPZ = 0;
  Default();
}
