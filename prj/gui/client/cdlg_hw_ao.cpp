// The access-object tree page (see cdlg_hw_ao.h): template 156, the locations and access
// points, their deletion, the device parameter page of a selected point, attaching devices
// and the hardware half of the activation check.
#include "prj/gui/client/cdlg_hw_ao.h"

#include <cstring>
#include <utility>
#include <vector>

#include "platform/base/codepage.h"
#include "prj/client/client.h"
#include "prj/client/init.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_hw_cnfg.h"
#include "prj/gui/client/cdlg_hw_conn_detail.h"
#include "prj/gui/client/cdlg_hw_mrvt.h"
#include "prj/gui/client/cdlg_hw_plx.h"
#include "prj/gui/client/cdlg_hw_qx.h"
#include "prj/gui/client/cdlg_hw_zrg.h"
#include "prj/gui/client/page_util.h"
#include "prj/gui/client/pg_add.h"
#include "prj/gui/cntrls/f_extree.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/hw/inc/dev_sockets.h"

namespace {

// Shows and edits the tree of locations and the access points under them, where a tree item
// carries its list element and the element keeps its item's handle. Selecting an item runs
// OnItemSel, which opens the parameter page that HW_ParamPages gives for the point's device type.
// Detail pages attach a device to the selected location through pAddDevToAP, which is set in
// OnInitDialog and cleared in DestroyWindow. CheckHW_Cnfg examines the device lists and the
// locations, then sends the configuration to the server.
constexpr DWORD kImgBttn = BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP;
const DLGTEMPLATE_T kHW_AO_Dlg{
    IDD_DLG_HW_AO, 0, 0, 99, 212, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", IDC_HW_AO_CAPTION, "Объекты и точки доступа ", 6, 4, 87, 10, SS_LEFT | WS_VISIBLE, 0},
     {"SysTreeView32", IDC_HW_AO_TREE, "", 6, 16, 87, 140,
      TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL, 0},
     {"ComboBox", IDC_HW_AO_NAME, "", 6, 160, 87, 120,
      CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 0},
     {"Button", IDC_HW_AO_DEL, "", 41, 190, 16, 16, kImgBttn, 0},
     {"Button", IDC_HW_AO_NEW_LOCATION, "", 77, 190, 16, 16, kImgBttn, 0},
     {"Button", IDC_HW_AO_ADD, "", 59, 190, 16, 16, kImgBttn, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kHW_AO_Dlg); }
} kTemplates;

// The proposed names of the combo, in the template's order.
const WCHAR* const kNames[] = {u"КПП ",   u"Проходная", u"Вход ", u"Здание ",       u"Корпус",
                               u"Этаж ",  u"Фитнесс-центр ", u"Склад", u"Сл. помещение "};

struct IMG_BTTN {
  UINT id;
  const WCHAR* tip;
  UINT img;
};
const IMG_BTTN kBttns[] = {
    {IDC_HW_AO_DEL, u"Удалить расположение или устройство", IDB_HW_AO_DEL},
    {IDC_HW_AO_NEW_LOCATION, u"Создать новое расположение", IDB_HW_AO_NEW_LOCATION},
    {IDC_HW_AO_ADD, u"Добавить в выбранное расположение", IDB_HW_AO_ADD},
};

const WCHAR kSameChild[] = u"В выбранной группе уже есть элемент с таким именем.\r\nИзмените имя или используйте цифры.";
const WCHAR kNoName[] = u"Введите название точки доступа";

// Works for locations and access points alike, so callers need not know which of the two they
// hold.
T_TREE_ITEM_DATA* ItemData(LIST_ELEM* pE) { return &TreeElemHead(pE)->TreeItemData; }

// Null gives false. An access point keeps its device type in EDT, and so this one comparison tells
// the two kinds of element apart.
bool IsLocation(LIST_ELEM* pE) { return pE && pE->EDT == HW_CNFG_IT_LOCATION; }

// The warning texts of the access-point checks, per device list.
struct HW_CHECK {
  DEV_LIST* pList;
  const WCHAR* noDirection;   // null: not checked
  const WCHAR* noDoorSensor;  // null: not checked
  const WCHAR* unattached;
};

// CheckList takes -1 as a door sensor whose use is not decided yet. Device types other than the
// two QX ones give 0 and so can never fail that check.
LONG DoorSensor(T_DEV_DATA* pDev) {
  if (pDev->Data.Type == DEV_TYPE_QX_RS485) return static_cast<T_DEV_DATA_QX_RS485*>(pDev)->DevData.DoorSensorUsed;
  if (pDev->Data.Type == DEV_TYPE_QX_UDP) return static_cast<T_DEV_DATA_QX_UDP*>(pDev)->DevData.DoorSensorUsed;
  return 0;
}

// One list's checks: false after an error box; a warning ends the list's scan only.
bool CheckList(const HW_CHECK& c) {
  for (LIST_ELEM* e = c.pList->GetFirst(); e; e = e->pNE) {
    auto* pDev = static_cast<T_DEV_DATA*>(e);
    // Both the number and the pointer must be set. The direction and door sensor checks apply to
    // attached devices only; one without an access point gets the warning further down instead.
    const bool attached = pDev->Data.iAP != 0 && pDev->pE_AP;
    // One reader set is enough to define a direction; the error needs both to be 0.
    if (attached && c.noDirection && pDev->Data.Reader_1 == 0 && pDev->Data.Reader_2 == 0) {
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, c.noDirection, nullptr);
      return false;
    }
    if (attached && c.noDoorSensor && DoorSensor(pDev) == -1) {
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, c.noDoorSensor, nullptr);
      return false;
    }
    if (pDev->Data.iAP == 0) {
      MsgBoxWarning(INFO_KIND_WARNING, TXT_ATTENTION, c.unattached, nullptr);
      // True lets the activation go on after the warning, with the next list.
      return true;
    }
  }
  return true;
}

}  // namespace

// The one page object: OnItemSel and AttachToSelected are plain callbacks without a page argument
// and work on it by name.
cDlg_HW_AO Dlg_HW_AO;
// The element OnItemSel handled last. It is compared by address, so it must be cleared before
// elements are deleted; otherwise a new element at the same address would pass for the one already
// shown.
LIST_ELEM* pLastAO_Elem = nullptr;

namespace {

// The parameter pages of the networked families read their device from m_pDevData.
void BindParams(cDlg_Form* page, HTREEITEM item, T_DEV_DATA* pDev) {
  // The cast is unchecked, so HW_ParamPages may pair this function only with pages derived from
  // cDlg_HW_Params.
  auto* p = static_cast<cDlg_HW_Params*>(page);
  p->m_hItem = item;
  p->m_pDevData = pDev;
}
// Tells OnItemSel whether the page already shows this device and can stay open.
bool ShowsParams(cDlg_Form* page, T_DEV_DATA* pDev) { return static_cast<cDlg_HW_Params*>(page)->m_pDevData == pDev; }
// The controller pages also keep the access point's element.
void BindQx(cDlg_Form* page, HTREEITEM, T_DEV_DATA* pDev) {
  auto* p = static_cast<cDlg_HW_QX*>(page);
  p->m_pDevData = pDev;
  // A null device clears the access point too, so the page never keeps a point of the device
  // before.
  p->m_pE_AP_Dev = pDev ? pDev->pE_AP.get() : nullptr;
}
bool ShowsQx(cDlg_Form* page, T_DEV_DATA* pDev) { return static_cast<cDlg_HW_QX*>(page)->m_pDevData == pDev; }

// The detail pages attach a device under the location selected in this page's tree.
T_ELEM_AP_DEV* AttachToSelected(const WCHAR* name, T_DEV_DATA* pDev) { return Dlg_HW_AO.AddDevToAP(name, pDev); }

}  // namespace

// Indexed by device type, so the order of the rows must follow the DEV_TYPE_ values; row 0 stands
// for no type. Each row pairs a page with the functions that fit its class. The two MRVT rows
// share a template but have page objects of their own.
T_HW_PARAM_PAGE HW_ParamPages[DEV_TYPE_MRVT2_UDP + 1] = {
    {nullptr, 0, nullptr, nullptr},
    {&Dlg_HW_QX_RS485, IDD_DLG_HW_QX_RS485, BindQx, ShowsQx},
    {&Dlg_HW_QX_UDP, IDD_DLG_HW_QX_UDP, BindQx, ShowsQx},
    {&Dlg_HW_PLX, IDD_DLG_HW_PLX, BindParams, ShowsParams},
    {&Dlg_HW_ZRG, IDD_DLG_HW_ZRG, BindParams, ShowsParams},
    {&Dlg_HW_MRVT1, IDD_DLG_HW_MRVT, BindParams, ShowsParams},
    {&Dlg_HW_MRVT2, IDD_DLG_HW_MRVT, BindParams, ShowsParams},
};

// Takes the EDT of an access point, which is its device's type. An unknown type gets the same
// picture as a location.
int HW_AP_Image(DWORD devType) {
  switch (devType) {
    case DEV_TYPE_QX_RS485:
    case DEV_TYPE_QX_UDP:
    case DEV_TYPE_PLX_UDP: return iImg_Door;
    case DEV_TYPE_ZRG_UDP: return iImg_Turnstile;
    case DEV_TYPE_MRVT1_UDP:
    case DEV_TYPE_MRVT2_UDP: return iImg_237;
    default: return iImg_133;
  }
}

BEGIN_MESSAGE_MAP(cDlg_HW_AO, cDlg_Form)
ON_BN_CLICKED(IDC_HW_AO_DEL, OnBnClickedButtonDelItem)
ON_BN_CLICKED(IDC_HW_AO_NEW_LOCATION, OnBnClickedButtonNewLocation)
ON_BN_CLICKED(IDC_HW_AO_ADD, OnBnClickedButtonAddItem)
ON_CBN_SETFOCUS(IDC_HW_AO_NAME, OnCbnSetfocusName)
ON_CBN_EDITCHANGE(IDC_HW_AO_NAME, OnCbnEditchangeName)
ON_CBN_SELCHANGE(IDC_HW_AO_NAME, OnCbnSelName)
ON_CBN_SELENDOK(IDC_HW_AO_NAME, OnCbnSelName)
ON_CBN_SELENDCANCEL(IDC_HW_AO_NAME, OnCbnSelName)
END_MESSAGE_MAP()

cDlg_HW_AO::cDlg_HW_AO() : cDlg_Form(IDD_DLG_HW_AO, nullptr) {}
cDlg_HW_AO::~cDlg_HW_AO() = default;

void cDlg_HW_AO::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_HW_AO_TREE, m_tree_AO);
  DDX_Control(pDX, IDC_HW_AO_NAME, m_cb_Name);
  DDX_Control(pDX, IDC_HW_AO_DEL, m_bttn_Del);
  DDX_Control(pDX, IDC_HW_AO_NEW_LOCATION, m_bttn_NewLocation);
  DDX_Control(pDX, IDC_HW_AO_ADD, m_bttn_Add);
  DDX_Control(pDX, IDC_HW_AO_CAPTION, m_cap);
}

BOOL cDlg_HW_AO::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  m_clr_Bk = Layout.clr_Dlg_Tree_bck;
  m_phBr_Bk = &Layout.hBr_Tree;
  pDlg_HW_AO = this;
  // Gives the detail pages a plain function to attach with, so they need not know this page.
  pAddDevToAP = AttachToSelected;
  HW_SetMsgBox(MsgBox);  // a failed erase while detaching is told in the toolkit's box
  pLastAO_Elem = nullptr;
  m_tree_AO.m_pOnSelChanged = OnItemSel;
  if (hImgList) m_tree_AO.SetImageList(hImgList, TVSIL_NORMAL);
  // The elements get their tree items here, so the picture loop below has to come after it; an
  // element without an item is skipped there.
  LoadAO(&m_tree_AO, 0);
  // The locations in the location picture, the points by their devices.
  for (T_TREE_ELEM* e = AO_Tree.GetFirst(); e; e = static_cast<T_TREE_ELEM*>(e->pNE.get())) {
    auto* ao = static_cast<T_ELEM_AO*>(e);
    if (ao->TreeItemData.hItem) m_tree_AO.SetItemImage(ao->TreeItemData.hItem, iImg_133, iImg_133);
    for (LIST_ELEM* p = ao->list_AP.GetFirst(); p; p = p->pNE) {
      auto* ap = static_cast<T_ELEM_AP_DEV*>(p);
      const int img = HW_AP_Image(ap->EDT);
      if (ap->TreeItemData.hItem) m_tree_AO.SetItemImage(ap->TreeItemData.hItem, img, img);
    }
  }
  // The page starts with nothing selected, so adding or deleting asks for a choice first.
  m_tree_AO.UnselectItem();
  for (const WCHAR* n : kNames) m_cb_Name.AddString(n);
  for (const IMG_BTTN& b : kBttns) {
    // Looks up the button object already bound to the window in DoDataExchange. The cast to
    // cImgBttn holds only because that member is of this class.
    auto* bttn = static_cast<cImgBttn*>(CWnd::FromHandlePermanent(GetDlgItem(static_cast<int>(b.id))->m_hWnd));
    if (!bttn) continue;
    bttn->m_clrBk = bttn->m_clrImgFace = Layout.clr_Dlg_Tree_bck;
    bttn->SetTipText(b.tip);
    bttn->SetImgRes(b.img);
  }
  CalcSize(0, 0);
  // The caption's text when it does not fit.
  {
    RECT cr = ChildRect(this, IDC_HW_AO_CAPTION);
    HDC dc = ::GetDC(m_cap.m_hWnd);
    // A fresh device context has the system font, so the label's own font is selected for the
    // measurement and the old one put back before the release.
    HGDIOBJ old = SelectObject(dc, m_cap.GetFont());
    const std::u16string t = m_cap.GetWindowTextW();
    SIZE sz{};
    GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &sz);
    SelectObject(dc, old);
    ::ReleaseDC(m_cap.m_hWnd, dc);
    if (sz.cx > cr.right - cr.left) m_cap.SetWindowText(IDS_HW_AO_CAPTION_SHORT);
  }
  // From the bottom: the buttons' row 6 units above the bottom, the rightmost (new location)
  // ending at the combo's right edge; the combo above it; the tree down to the combo.
  RECT cl;
  GetClientRect(&cl);
  // A vertical dialog unit is an eighth of the base height: with a base height of 16 the six units
  // are 12 pixels.
  const INT sixUnits = ui::DialogBaseUnits(GetFont()).cy * 6 / 8;
  const RECT rcCombo = ChildRect(this, IDC_HW_AO_NAME);
  const RECT rcBttn = ChildRect(this, IDC_HW_AO_NEW_LOCATION);
  const INT bh = rcBttn.bottom - rcBttn.top;
  const INT y = cl.bottom - sixUnits - bh;
  INT x = rcCombo.right;
  for (UINT id : {IDC_HW_AO_NEW_LOCATION, IDC_HW_AO_ADD, IDC_HW_AO_DEL}) {
    const RECT r = ChildRect(this, static_cast<int>(id));
    // Each width is taken off before placing and the gap after it. With the combo's right edge at
    // 150, buttons 24 wide and a gap of 4, the left edges are 126, 98 and 70.
    x -= r.right - r.left;
    if (CWnd* c = GetDlgItem(static_cast<int>(id))) c->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    x -= Layout.DX_CNTRLS;
  }
  const INT comboTop = y - Layout.DY_CNTRLS - (rcCombo.bottom - rcCombo.top);
  m_cb_Name.SetWindowPos(nullptr, rcCombo.left, comboTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  const RECT rcTree = ChildRect(this, IDC_HW_AO_TREE);
  m_tree_AO.SetWindowPos(nullptr, 0, 0, rcTree.right - rcTree.left, comboTop - Layout.DY_CNTRLS - rcTree.top,
                         SWP_NOMOVE | SWP_NOZORDER);
  return TRUE;
}

BOOL cDlg_HW_AO::DestroyWindow() {
  // The open parameter page shows a device chosen in this tree, so it is closed along with it.
  if (m_pChild) CloseForm(m_pChild);
  m_pChild = nullptr;
  // The two shared pointers are cleared only while they still lead here, so one set by another
  // page in the meantime is kept.
  if (pDlg_HW_AO == this) pDlg_HW_AO = nullptr;
  if (pAddDevToAP == AttachToSelected) pAddDevToAP = nullptr;
  pLastAO_Elem = nullptr;
  return cDlg_Form::DestroyWindow();
}

BOOL cDlg_HW_AO::PreTranslateMessage(MSG* pMsg) {
  if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP) &&
      (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
    // Only the dropped list of names hears them (it closes); the page never closes on them.
    if (m_cb_Name.IsWindow() && m_cb_Name.GetDroppedState()) return CDialog::PreTranslateMessage(pMsg);
    // The message still goes on to the control, but with key code 0, so neither Enter nor Escape
    // has an effect there.
    pMsg->wParam = 0;
    return FALSE;
  }
  if (pMsg->message == WM_CLOSE || pMsg->message == EM_SETSEL) MessageBeep(MB_OK);
  return cDlg_Form::PreTranslateMessage(pMsg);
}

// ---- the name combo --------------------------------------------------------------------------

void cDlg_HW_AO::CaretToEnd() {
  const int n = static_cast<int>(m_cb_Name.GetWindowTextW().size());
  // Equal start and end place the caret without selecting anything, so the next key adds to the
  // name instead of replacing it.
  m_cb_Name.SetEditSel(n, n);
}

void cDlg_HW_AO::OnCbnSetfocusName() {
  if (!m_cb_Name.GetDroppedState()) m_cb_Name.ShowDropDown(TRUE);
}

void cDlg_HW_AO::OnCbnEditchangeName() {
  // With the list already closed nothing is done, so typing in the middle of a name does not throw
  // the caret to the end.
  if (!m_cb_Name.GetDroppedState()) return;
  m_cb_Name.ShowDropDown(FALSE);
  CaretToEnd();
}

// Serves a changed, an accepted and a cancelled choice alike, so that a proposed name can be
// continued at once, for example with a number.
void cDlg_HW_AO::OnCbnSelName() { CaretToEnd(); }

// ---- locations ---------------------------------------------------------------------------------

void cDlg_HW_AO::OnBnClickedButtonNewLocation() {
  LOG_MSSG("OnBnClickedButtonNewLocation");
  // Stays set for the whole AddLocation call, including the time its message boxes are open.
  bFormCmdGuard = 1;
  AddLocation(false);
  bFormCmdGuard = 0;
}

void cDlg_HW_AO::OnBnClickedButtonAddItem() {
  LOG_MSSG("OnBnClickedButtonAddItem");
  LIST_ELEM* pE = m_tree_AO.m_pSelItemData;
  if (!m_tree_AO.m_hSelItem || !pE) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Выберите расположение или группу в которую вы хотите добавить новый элемент",
           nullptr);
    return;
  }
  // Only a location can take a child. For a selected access point the rest of the method adds
  // nothing and at most asks for a location, in words that fit the point's device type.
  if (IsLocation(pE)) {
    AddLocation(true);
    return;
  }
  const WCHAR* what = nullptr;
  switch (pE->EDT) {
    case DEV_TYPE_QX_UDP: what = u"Выберите расположение или группу в которую вы хотите добавить дверь"; break;
    case DEV_TYPE_ZRG_UDP: what = u"Выберите расположение или группу в которую вы хотите добавить турникет"; break;
    case DEV_TYPE_MRVT1_UDP:
    case DEV_TYPE_MRVT2_UDP: what = u"Выберите расположение или группу в которую вы хотите добавить терминал"; break;
    default: break;  // the RS-485 and PLX door points: no hint
  }
  if (what) MsgBox(INFO_KIND_ERR, TXT_USER_ERR, what, nullptr);
}

HTREEITEM cDlg_HW_AO::AddLocation(bool child) {
  // The open parameter page is closed before the name is checked, so it is gone even when the new
  // location is refused. With child set, the selected element must be a location: it is cast to a
  // tree element below without a test, and OnBnClickedButtonAddItem makes sure of it.
  if (m_pChild) CloseForm(m_pChild);
  m_pChild = nullptr;
  WCHAR name[128] = {};
  m_cb_Name.GetWindowText(name, 128);
  if (!name[0]) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kNoName, nullptr);
    m_cb_Name.SetFocus();
    return 0;
  }
  const HTREEITEM parent = child ? m_tree_AO.m_hSelItem : TVI_ROOT;
  // Names have to differ only under the same parent, so two buildings may each have a floor called
  // "Этаж 1".
  if (m_tree_AO.HasChildText(parent, name)) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR,
           child ? kSameChild : u"Расположение с таким именем уже создано.\r\nИзмените имя или используйте цифры.",
           nullptr);
    m_cb_Name.SetFocus();
    return 0;
  }
  LIST_ELEM* pParentElem = child ? m_tree_AO.m_pSelItemData : nullptr;
  // The item comes first because its handle is stored in the element. It carries no data until the
  // element exists, and it is removed again if the element cannot be added.
  const HTREEITEM item = m_tree_AO.InsertItem(name, TREE_ITEM_KIND, parent, TVI_LAST, iImg_133, nullptr);
  if (!item) return 0;
  T_ELEM_AO ao;
  ao.EDT = HW_CNFG_IT_LOCATION;
  wcsncpy16(ao.Txt, TREE_TXT_LEN, name);
  ao.TreeItemData.hItem = item;
  // A root location stores 0 as its parent, not TVI_ROOT; TakeBackItems writes the same value.
  ao.TreeItemData.hParent = child ? parent : 0;
  T_ELEM_AO* pNew = static_cast<T_ELEM_AO*>(
      child ? AO_Tree.AddChild(&ao, sizeof ao, static_cast<T_TREE_ELEM*>(pParentElem)) : AO_Tree.AddRoot(&ao, sizeof ao));
  ao.list_AP.Init();  // the copy owns the (empty) list now
  if (!pNew) {
    m_tree_AO.DeleteItem(item);
    return 0;
  }
  m_tree_AO.SetItemData(item, pNew, TREE_ITEM_KIND, 0);
  m_tree_AO.SetItemImage(item, iImg_133, iImg_133);
  LOG_MSSG("New location %u", pNew->iE);
  return item;
}

// ---- attaching devices ---------------------------------------------------------------------------

T_ELEM_AP_DEV* cDlg_HW_AO::AddDevToAP(const WCHAR* name, T_DEV_DATA* pDev) {
  // The name, the selected location and the name's uniqueness are all tested before anything
  // changes, so a refusal leaves the tree and the device as they were.
  if (!name || !name[0]) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kNoName, nullptr);
    return nullptr;
  }
  LIST_ELEM* pSel = m_tree_AO.m_pSelItemData;
  if (!m_tree_AO.m_hSelItem || !IsLocation(pSel)) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Не выбрано расположение", nullptr);
    return nullptr;
  }
  if (m_tree_AO.HasChildText(m_tree_AO.m_hSelItem, name)) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kSameChild, nullptr);
    return nullptr;
  }
  // The list element and the device data must agree on the type, since EDT later chooses the
  // picture and the parameter page. A null device or a mismatch is refused without a message.
  if (!pDev || pDev->EDT != pDev->Data.Type) return nullptr;
  auto* pAO = static_cast<T_ELEM_AO*>(pSel);
  LIST_ELEM* pPrevLast = nullptr;
  // The last point is looked up before the new one joins the list, because the new item is
  // inserted right behind that point's item.
  for (LIST_ELEM* p = pAO->list_AP.GetFirst(); p; p = p->pNE) pPrevLast = p;
  T_ELEM_AP_DEV ap;
  ap.EDT = pDev->Data.Type;
  wcsncpy16(ap.Txt, TREE_TXT_LEN, name);
  ap.Data.iDev = pDev->iE;
  ap.Data.pDev = pDev;
  ap.Data.iAO = pAO->iE;
  ap.Data.pAO = pAO;
  auto* pNew = static_cast<T_ELEM_AP_DEV*>(pAO->list_AP.Add(&ap, sizeof ap));
  if (!pNew) return nullptr;
  pDev->Data.bAttached = 1;
  // The link back must be to the element in the list, not to the local `ap`, which ends with this
  // call. CheckList recognises an attached device by pE_AP and iAP together.
  pDev->pE_AP = pNew;
  pDev->Data.iAP = pNew->iE;
  pDev->Data.iAO = pAO->iE;
  // The first point of a location goes above any child locations there, and a later one follows
  // the point before it, so it does not land below them.
  const HTREEITEM after = pPrevLast ? ItemData(pPrevLast)->hItem : TVI_FIRST;
  const int img = HW_AP_Image(pNew->EDT);
  const HTREEITEM item = m_tree_AO.InsertItem(name, TREE_SUBITEM_KIND, m_tree_AO.m_hSelItem, after, img, nullptr);
  if (!item) return nullptr;
  pNew->TreeItemData.hItem = item;
  pNew->TreeItemData.hParent = m_tree_AO.m_hSelItem;
  m_tree_AO.SetItemData(item, pNew, TREE_SUBITEM_KIND, 0);
  m_tree_AO.SetItemImage(item, img, img);
  // A device that cannot be cleared is only reported: the point stays attached and is returned as
  // usual.
  if (!ClearDevStorage(pDev))
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка обмена данными с устройством.", u"Ошибка очистки хранилища идентификаторов.");
  return pNew;
}

// ---- deletion ---------------------------------------------------------------------------------------

void cDlg_HW_AO::OnBnClickedButtonDelItem() {
  LIST_ELEM* pE = m_tree_AO.m_pSelItemData;
  if (!m_tree_AO.m_hSelItem || !pE) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Выберите объект или точку доступа", nullptr);
    return;
  }
  cBusyBar busy(this, cBusyBar::Centred);
  if (!IsLocation(pE)) {
    // Any answer other than 1 leaves everything as it is.
    if (MsgBoxDel(TXT_ATTENTION, u"Вы действительно хотите удалить точку доступа?",
                  u"При этом из устройства будут удалены все карты.") != 1)
      return;
    // The page and the remembered element are let go first, because the deletion takes away the
    // point they refer to.
    if (m_pChild) CloseForm(m_pChild);
    m_pChild = nullptr;
    pLastAO_Elem = nullptr;
    DelDevFromAP(static_cast<T_ELEM_AP_DEV*>(pE));
    return;
  }
  if (MsgBoxDel(TXT_ATTENTION,
                u"Объект будет удален из разрешений прохода и будут удалены все точки доступа и устройства для этого "
                u"объекта.",
                u"Вы действительно хотите удалить выбранный объект?") != 1)
    return;
  if (m_pChild) CloseForm(m_pChild);
  m_pChild = nullptr;
  pLastAO_Elem = nullptr;
  // The handle is kept now because the element is deleted before its item, which goes last.
  const HTREEITEM item = m_tree_AO.m_hSelItem;
  auto* pAO = static_cast<T_TREE_ELEM*>(pE);
  // The loops below find the branch by the mark -2 in Sel. Both start at pAO, so they count on
  // children standing behind their parent in the list.
  if (AO_Tree.SelBranch(pAO)) {
    for (T_TREE_ELEM* e = pAO; e; e = static_cast<T_TREE_ELEM*>(e->pNE.get())) {
      if (e->Sel != -2) continue;
      auto* ao = static_cast<T_ELEM_AO*>(e);
      DelAOfromAllPG(ao);
      // The first point is fetched anew each round, since the one just handled is gone from the
      // list.
      while (LIST_ELEM* p = ao->list_AP.GetFirst()) {
        const DWORD before = ao->list_AP.GetCnt();
        DelDevFromAP(static_cast<T_ELEM_AP_DEV*>(p));
        if (ao->list_AP.GetCnt() == before) ao->list_AP.Del(p);  // never loop on a point that stays
      }
    }
    // The locations go in a second pass, once all points of the branch are gone. The next element
    // is read before Del, because `e` must not be used after it.
    for (T_TREE_ELEM* e = pAO; e;) {
      auto* next = static_cast<T_TREE_ELEM*>(e->pNE.get());
      if (e->Sel == -2) {
        // The handle is cleared because the items are not deleted one by one; they go together at
        // the end.
        e->TreeItemData.hItem = 0;
        AO_Tree.Del(e);
      }
      e = next;
    }
  }
  // Deleting the top item makes the tree view delete the items below it as well.
  m_tree_AO.DeleteItem(item);
}

// Ties the location elements to this tree's items again, as an element has room for only one item
// and its parent. The walk keeps its own stack instead of recursing and does not go below access
// points.
void cDlg_HW_AO::TakeBackItems() {
  if (!m_tree_AO.IsWindow()) return;
  std::vector<std::pair<HTREEITEM, HTREEITEM>> todo;  // item, parent item (0 at the root)
  for (HTREEITEM i = m_tree_AO.GetRootItem(); i; i = m_tree_AO.GetNextSiblingItem(i)) todo.emplace_back(i, 0);
  while (!todo.empty()) {
    // The pair is copied, not referenced, because pop_back destroys the stack's entry on the next
    // line.
    const auto [item, parent] = todo.back();
    todo.pop_back();
    auto* pE = reinterpret_cast<LIST_ELEM*>(m_tree_AO.GetItemData(item));
    if (!IsLocation(pE)) continue;  // access points are this tree's alone
    m_tree_AO.SetItemData(item, pE, TREE_ITEM_KIND, 0);
    ItemData(pE)->hParent = parent;
    for (HTREEITEM c = m_tree_AO.GetChildItem(item); c; c = m_tree_AO.GetNextSiblingItem(c)) todo.emplace_back(c, item);
  }
  m_tree_AO.Invalidate();
}

// Asks the tree itself instead of the stored hParent. A root item, a zero handle or a closed page
// gives null.
LIST_ELEM* cDlg_HW_AO::GetParentElem(DWORD hItem) {
  if (!m_tree_AO.IsWindow() || !hItem) return nullptr;
  const HTREEITEM parent = m_tree_AO.GetParentItem(static_cast<HTREEITEM>(hItem));
  return parent ? reinterpret_cast<LIST_ELEM*>(m_tree_AO.GetItemData(parent)) : nullptr;
}

// Removes the tree item alone; the list element is not touched here. Does nothing while the page
// has no window.
void cDlg_HW_AO::DeleteItem(DWORD hItem) {
  if (m_tree_AO.IsWindow() && hItem) m_tree_AO.DeleteItem(static_cast<HTREEITEM>(hItem));
}

// ---- selection ----------------------------------------------------------------------------------------

int cDlg_HW_AO::OnItemSel(HTREEITEM item, LIST_ELEM* pE) {
  cDlg_HW_AO& pg = Dlg_HW_AO;
  // A cleared selection or the same element again leaves the open page alone.
  if (!pE || pE == pLastAO_Elem) return 0;
  pLastAO_Elem = pE;
  T_DEV_DATA* pDev = IsLocation(pE) ? nullptr : static_cast<T_ELEM_AP_DEV*>(pE)->Data.pDev.get();
  const DWORD type = IsLocation(pE) ? 0 : pE->EDT;
  // The range test keeps the index inside the table; a location has type 0 and so gets no page.
  const T_HW_PARAM_PAGE* pp = type >= 1 && type <= DEV_TYPE_MRVT2_UDP ? &HW_ParamPages[type] : nullptr;
  // True only when the open page is the right one for the type and already shows this very device;
  // it is then neither closed nor built again.
  const bool same = pp && pp->pPage && pg.m_pChild == pp->pPage && pp->pPage->IsWindow() && pp->Shows &&
                    pp->Shows(pp->pPage, pDev);
  if (!same) {
    if (pg.m_pChild) CloseForm(pg.m_pChild);
    pg.m_pChild = nullptr;
    Dlg_HW_Cnfg.m_iLastDevFamily = -1;
  }
  if (pCurrHW_Radio) {
    // BM_SETCHECK changes the mark without sending a click, so no radio handler runs.
    pCurrHW_Radio->SendMessage(BM_SETCHECK, BST_UNCHECKED, 0);
    pCurrHW_Radio = nullptr;
  }
  if (!pp || same) return 0;
  if (pCurrConnPage) pCurrConnPage->HideForm();
  pCurrConnPage = nullptr;
  if (!pp->pPage) return 0;
  // The device must be bound before Create, so that the page has it when its controls are set up.
  if (pp->Bind) pp->Bind(pp->pPage, item, pDev);
  // In the area the tree page left free beside the tree, as the family pages' detail pages.
  if (pp->pPage->Create(5, pg.m_rcFree.left, pg.m_rcFree.top, pg.m_rcFree.right, pg.m_rcFree.bottom, pp->IDD,
                        pDlg_Appl ? static_cast<CWnd*>(pDlg_Appl) : pg.m_pParent))
    pg.m_pChild = pp->pPage;
  // A failed Create leaves m_pChild null, and there is nothing to show.
  if (pg.m_pChild) pg.m_pChild->ShowForm();
  return 0;
}

// ---- the activation's check -------------------------------------------------------------------------------

bool cDlg_HW_AO::CheckHW_Cnfg() {
  // Returns true only when the configuration was sent successfully. Errors found in the lists stop
  // the method before sending, while warnings, including the one for a configuration without
  // devices, do not.
  DEV_LIST* lists[] = {&DevList_QX_RS485, &DevList_QX_UDP, &DevList_PLX, &DevList_ZRG, &DevList_MRVT1, &DevList_MRVT2};
  bool any = false;
  for (DEV_LIST* l : lists) any = any || l->GetFirst();
  if (!any) {
    MsgBoxWarning(INFO_KIND_WARNING, TXT_ATTENTION, u"В конфигурации нет устройств", nullptr);
  } else {
    const WCHAR* const kMrvt =
        u"В конфигурации есть неподключенные MRVT устройства\r\nСоздайте соответствующую точку доступа для "
        u"устройства\r\nили удалите устройство из списка.";
    // The order of the rows decides which error the user sees first. A null text switches its
    // check off: only the QX lists are checked for the door sensor, and the MRVT lists only for
    // unattached devices.
    const HW_CHECK checks[] = {
        {&DevList_QX_RS485, u"В конфигурации есть VMD устройства, для которых не определено направление прохода",
         u"В конфигурации есть VMD устройства, для которых не определено использование датчика двери",
         u"В конфигурации есть неподключенные VMD устройства\r\nСоздайте соответствующую точку доступа для "
         u"устройства\r\nили удалите устройство из списка."},
        {&DevList_QX_UDP, u"В конфигурации есть VMD|UDP устройства, для которых не определено направление прохода",
         u"В конфигурации есть VMD|UDP устройства, для которых не определено использование датчика двери",
         u"В конфигурации есть неподключенные VMD|UDP устройства\r\nСоздайте соответствующую точку доступа для "
         u"устройства\r\nили удалите устройство из списка."},
        {&DevList_PLX, u"В конфигурации есть PLX устройства, для которых не определено направление прохода", nullptr,
         u"В конфигурации есть неподключенные PLX устройства\r\nСоздайте соответствующую точку доступа для "
         u"устройства\r\nили удалите устройство из списка."},
        {&DevList_ZRG, u"В конфигурации есть ZRG устройства,\r\n для которых не определено направление прохода", nullptr,
         u"В конфигурации есть неподключенные ZRG устройства\r\nСоздайте соответствующую точку доступа для "
         u"устройства\r\nили удалите устройство из списка."},
        {&DevList_MRVT1, nullptr, nullptr, kMrvt},
        {&DevList_MRVT2, nullptr, nullptr, kMrvt},
    };
    for (const HW_CHECK& c : checks)
      if (!CheckList(c)) return false;
    for (T_TREE_ELEM* e = AO_Tree.GetFirst(); e; e = static_cast<T_TREE_ELEM*>(e->pNE.get())) {
      // Only a location's own points count. A building whose points are all on its floors is
      // therefore warned about too, and the first such location ends the loop, so there is at most
      // one warning.
      if (static_cast<T_ELEM_AO*>(e)->list_AP.GetCnt() != 0) continue;
      MsgBoxWarning(INFO_KIND_WARNING, TXT_ATTENTION, u"В конфигурации есть расположение, в котором нет устройств",
                    nullptr);
      break;
    }
  }
  // Tells the two failures apart: false after the call means that the configuration files were not
  // saved, while a failure with it still true is reported as a server that did not answer.
  bool saved = true;
  if (Send_UPDATE_CNFG_DATA(&saved)) return true;
  if (!saved) {
    // Nothing was asked of Server: the save's own box says why.
    if (HW_CnfgWholeOrTell()) MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Не сохранены файлы конфигурации оборудования.", nullptr);
    return false;
  }
  MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Нет ответа от сервера", nullptr);
  return false;
}
