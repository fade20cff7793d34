// The hardware bar (see cdlg_hw_cnfg.h): template 169, the two views, the family pages, the
// activation and the saving of the configuration when the bar closes.
#include "prj/gui/client/cdlg_hw_cnfg.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/base/codepage.h"
#include "prj/client/client.h"
#include "prj/data/funct.h"
#include "prj/data/hw_cnfg.h"
#include "prj/data/pg_tree.h"
#include "prj/data/upload/hw_cards.h"
#include "prj/funct/log.h"
#include "prj/funct/u_db.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_pz.h"
#include "prj/gui/client/cdlg_hw_ao.h"
#include "prj/gui/client/hw_cnfg_archive.h"
#include "prj/gui/client/cdlg_hw_conn_fam.h"
#include "prj/gui/client/cdlg_hw_eth_conn.h"
#include "prj/gui/client/cdlg_hw_qx_rs485_conn.h"
#include "prj/gui/client/pg_add.h"
#include "prj/gui/cntrls/f_extree.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/hw/inc/dev_info.h"

namespace {

// BS_PUSHLIKE makes the auto radio buttons look like pressed or raised tabs. Only the first tab
// adds WS_GROUP in the template, so both belong to one group and checking one by a click unchecks
// the other.
constexpr DWORD kTab = WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_NOTIFY | BS_FLAT;
// Leaves out WS_VISIBLE on purpose of the template below: the activation button adds it there,
// while the load and save buttons are created hidden.
constexpr DWORD kImgBttn = BS_OWNERDRAW | WS_TABSTOP;
const DLGTEMPLATE_T kHW_Cnfg_Dlg{
    IDD_DLG_HW_CNFG, 0, 0, 482, 15, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 11, nullptr,
    {{"Button", IDC_HW_CNFG_RADIO_AO, " Оборудование и объекты доступа ", 0, 0, 130, 15, kTab | WS_GROUP | WS_TABSTOP, 0},
     {"Button", IDC_HW_CNFG_RADIO_PZ, " Разрешения прохода", 130, 0, 95, 15, kTab, 0},
     {"Button", IDC_HW_CNFG_ACTIVATE, "", 232, 1, 14, 14, kImgBttn | WS_VISIBLE, 0},
     {"Button", IDC_HW_CNFG_LOAD, "", 250, 1, 14, 14, kImgBttn, 0},
     {"Button", IDC_HW_CNFG_SAVE, "", 266, 1, 14, 14, kImgBttn, 0},
     {"Static", IDC_HW_CNFG_LBL_DEV_TYPE, "контроллеры: ", 290, 3, 74, 10, SS_RIGHT | WS_VISIBLE, 0},
     {"ComboBox", IDC_HW_CNFG_DEV_TYPE, "", 366, 1, 92, 120,
      CBS_DROPDOWN | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 0}}};
// The constructor of the static object registers the template during static initialisation, so it
// is known before the bar's window can be created.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kHW_Cnfg_Dlg); }
} kTemplates;

struct DEV_FAMILY {
  const WCHAR* text;
  DEV_FAMILY_ITEM item;
};
// The order here is the order in the combo. The page is chosen by the item value, not by the row,
// so rows can be moved without changing HW_ConnPages.
const DEV_FAMILY kFamilies[] = {
    {u"VMD | HJA", DEV_FAMILY_QX_RS485}, {u"VMD | HJE", DEV_FAMILY_ETH},   {u"PLX | UDP", DEV_FAMILY_PLX},
    {u"ZRG | UDP", DEV_FAMILY_ZRG},      {u"FYB | UDP", DEV_FAMILY_MRVT1}, {u"GOW | UDP", DEV_FAMILY_MRVT2},
};

const WCHAR kNotActivated[] = u"Конфигурация не активирована.";
const WCHAR kFixErrors[] = u"Исправьте ошибки.";

constexpr std::size_t kDevInfoNameMax = 99;  // bytes of NAME, as the 100-byte buffer holds them

// Reverses the byte order, 0x01020304 becoming 0x04030201. Applied twice it gives the first value
// back, which the opening panel relies on when it turns a DEV_INFO serial number round again for
// its request.
DWORD Swap32(DWORD v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// One row of DEV_INFO, its six values bound in column order.
struct DEV_INFO_ROW {
  T_DB_TBL_FIELD f[6];
};
// The parameters stand in the column order of the INSERT in WriteDevInfo. The placeholders are
// matched by position alone, so a change of order here must be made there too.
void FillRow(DEV_INFO_ROW* r, DWORD idDev, DWORD type, DWORD sn, DWORD idAP, DWORD idAO, const WCHAR* name) {
  const DWORD nums[5] = {idDev, type, sn, idAP, idAO};
  // INTEGER columns: the 32 bits as they are (a serial number above 2^31 reads back unsigned).
  for (int i = 0; i < 5; ++i) r->f[i].SetVal_32(static_cast<std::int32_t>(nums[i]));
  const std::string txt = DevInfoName(name);
  r->f[5].SetTxt(txt.c_str());
}

// The editor's object tree again from AO_Tree, as the hardware view may have changed it.
void RefillPZ_AO() {
  // Emptied first so that the reload does not add the objects a second time. Loading binds the
  // locations to the editor's items, which is why ShowAO_Page has the tree page take them back.
  Dlg_PZ.m_tree_AO.DeleteAllItems();
  LoadAO(&Dlg_PZ.m_tree_AO, 3);
}

// Clears the selection, and does nothing while the combo has no window yet.
void RefreshCombo(cExComboBox& cb) {
  if (!cb.IsWindow()) return;
  cb.SetCurSel(-1);
}

}  // namespace

T_MENU_BTTN HW_MenuBttns[3] = {{{}, IDC_HW_CNFG_RADIO_AO, 0}, {{}, IDC_HW_CNFG_RADIO_PZ, 0}, {{}, 0, 0}};
cDlg_HW_Cnfg Dlg_HW_Cnfg;
cDlg_Form* pCurrConnPage = nullptr;
CWnd* pCurrHW_Radio = nullptr;
// Indexed directly by DEV_FAMILY_ITEM, whose values start at 1, hence the empty entry 0. The
// RS-485 family has a dialog of its own; the other five pages share one template.
T_HW_CONN_PAGE HW_ConnPages[DEV_FAMILY_MRVT2 + 1] = {
    {nullptr, 0},
    {&Dlg_HW_QX_RS485_Conn, IDD_DLG_HW_CONN_RS485},
    {&Dlg_HW_ETH_Conn, IDD_DLG_HW_CONN},
    {&Dlg_HW_PLX_Conn, IDD_DLG_HW_CONN},
    {&Dlg_HW_ZRG_Conn, IDD_DLG_HW_CONN},
    {&Dlg_HW_MRVT1_Conn, IDD_DLG_HW_CONN},
    {&Dlg_HW_MRVT2_Conn, IDD_DLG_HW_CONN},
};
T_HW_PZ_VIEW HW_PZ_View = {&Dlg_PZ, &Dlg_PZ.mMode, RefillPZ_AO};

// A null name gives an empty string. A name of 120 Cyrillic letters is 120 bytes in Windows-1251
// and comes back as its first 99.
std::string DevInfoName(const WCHAR* name) {
  std::string s = Cp1251FromUtf16(name ? std::u16string_view(name) : std::u16string_view());
  // Windows-1251 is one byte per character: any byte count is a character boundary.
  if (s.size() > kDevInfoNameMax) {
    // Logged before the cut, so the message still holds the full name.
    LOG_MSSG("DEV_INFO. Название длиннее %u байт укорочено: %s", static_cast<unsigned>(kDevInfoNameMax), s.c_str());
    s.resize(kDevInfoNameMax);
  }
  return s;
}

bool WriteDevInfo() {
  // Works in two passes: all rows are collected first, then the statements are built with pointers
  // into them.
  std::vector<DEV_INFO_ROW> rows;
  for (T_TREE_ELEM* e = AO_Tree.GetFirst(); e; e = static_cast<T_TREE_ELEM*>(e->pNE.get())) {
    auto* ao = static_cast<T_ELEM_AO*>(e);
    rows.emplace_back();
    // An object's own row has zeros in the device, type, serial number and access point columns;
    // this is how it differs from the rows of its access points.
    FillRow(&rows.back(), 0, 0, 0, 0, ao->iE, ao->Txt);
    for (LIST_ELEM* p = ao->list_AP.GetFirst(); p; p = p->pNE) {
      auto* ap = static_cast<T_ELEM_AP_DEV*>(p);
      T_DEV_DATA* pDev = ap->Data.pDev;
      rows.emplace_back();
      // With a device attached, the values come from the device. Without one, the access point's
      // own stored numbers are written and the serial number is 0, which keeps such a row out of
      // the opening panel.
      FillRow(&rows.back(), pDev ? pDev->iE : ap->Data.iDev, pDev ? pDev->Data.Type : ap->EDT,
              pDev ? Swap32(pDev->Data.SN) : 0, pDev ? pDev->Data.iAP : ap->iE, ao->iE, ap->Txt);
    }
  }
  static const char kIns[] = "INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (?, ?, ?, ?, ?, ?)";
  std::vector<DB_STMT> stmts;
  // The removal has to run first in the transaction, or it would take the new rows with it. With
  // no objects in the tree it is the only statement and the table ends up empty.
  stmts.push_back({"DELETE FROM DEV_INFO", nullptr, 0});
  // Each statement points at the values inside its row. The vector must not grow from here until
  // the transaction has run, as a reallocation would leave these pointers dangling.
  for (const DEV_INFO_ROW& r : rows) stmts.push_back({kIns, r.f, 6});
  return DB_ExeTr(stmts.data(), static_cast<int>(stmts.size()));
}

BEGIN_MESSAGE_MAP(cDlg_HW_Cnfg, cDlg_Form)
ON_WM_DESTROY()
ON_WM_SHOWWINDOW()
ON_BN_CLICKED(IDC_HW_CNFG_RADIO_AO, OnBnClickedRadioAO)
ON_BN_CLICKED(IDC_HW_CNFG_RADIO_PZ, OnBnClickedRadioPZ)
ON_BN_CLICKED(IDC_HW_CNFG_ACTIVATE, OnBnClickedButtonActivate)
ON_BN_CLICKED(IDC_HW_CNFG_LOAD, OnBnClickedButtonLoadFromFile)
ON_BN_CLICKED(IDC_HW_CNFG_SAVE, OnBnClickedButtonSaveToFile)
ON_CBN_SELENDOK(IDC_HW_CNFG_DEV_TYPE, OnCbnSelendokDevType)
ON_CBN_SETFOCUS(IDC_HW_CNFG_DEV_TYPE, OnCbnSelendokDevType)
END_MESSAGE_MAP()

cDlg_HW_Cnfg::cDlg_HW_Cnfg() : cDlg_Menu(IDD_DLG_HW_CNFG, nullptr) {}
cDlg_HW_Cnfg::~cDlg_HW_Cnfg() = default;

void cDlg_HW_Cnfg::DoDataExchange(CDataExchange* pDX) {
  cDlg_Menu::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_HW_CNFG_ACTIVATE, m_bttn_Activate);
  DDX_Control(pDX, IDC_HW_CNFG_LOAD, m_bttn_Load);
  DDX_Control(pDX, IDC_HW_CNFG_SAVE, m_bttn_Save);
  DDX_Control(pDX, IDC_HW_CNFG_DEV_TYPE, m_cb_DevType);
}

BOOL cDlg_HW_Cnfg::OnInitDialog() {
  cDlg_Menu::OnInitDialog();
  SetMenuBttns(HW_MenuBttns, true);
  m_bttn_Activate.m_clrBk = m_bttn_Activate.m_clrImgFace = Layout.clr_Menu_bck;
  m_bttn_Activate.SetTipText(u"Активировать конфигурацию оборудования");
  m_bttn_Activate.SetImgRes(IDB_HW_CNFG_ACTIVATE);
  m_bttn_Load.m_clrBk = m_bttn_Load.m_clrImgFace = m_clr_Bk;
  m_bttn_Load.SetTipText(u"Загрузить конфигурацию сервера из файла");
  m_bttn_Load.SetImgRes(IDB_HW_CNFG_LOAD);
  m_bttn_Save.m_clrBk = m_bttn_Save.m_clrImgFace = m_clr_Bk;
  m_bttn_Save.SetTipText(u"Сохранить конфигурацию сервера в файл");
  m_bttn_Save.SetImgRes(IDB_HW_CNFG_SAVE);
  for (const DEV_FAMILY& f : kFamilies) {
    // The family value goes into the item data, where OnCbnSelendokDevType reads it back. A
    // negative index means the row was not added, so there is nothing to attach it to.
    const int i = m_cb_DevType.AddString(f.text);
    if (i >= 0) m_cb_DevType.SetItemData(i, f.item);
  }
  // No family handled yet: the first real choice, row 0 included, differs from -1 and opens its
  // page.
  m_iLastDevFamily = -1;
  HW_MenuBttns[0].Bttn.SetCheck(BST_CHECKED);
  pCurrHW_Radio = GetDlgItem(IDC_HW_CNFG_RADIO_AO);
  return TRUE;
}

void cDlg_HW_Cnfg::ShowChild() { ShowAO_Page(); }

void cDlg_HW_Cnfg::OnBnClickedRadioAO() { ShowAO_Page(); }

void cDlg_HW_Cnfg::ShowAO_Page() {
  // Already the current view, so a repeated click leaves the family page and the combo as they
  // are.
  if (m_pChild == &Dlg_HW_AO) return;
  // The editor is hidden here only in its permission mode (1), the mode this bar gives it.
  if (HW_PZ_View.pPage && m_pChild == HW_PZ_View.pPage && HW_PZ_View.pMode && *HW_PZ_View.pMode == 1) {
    HW_PZ_View.pPage->HideForm();
    m_pChild = nullptr;
  }
  // Forgets the last family, so that choosing the same one again after the view change opens its
  // page instead of being taken for a repeat.
  m_iLastDevFamily = -1;
  m_cb_DevType.EnableWindow(TRUE);
  m_pChild = &Dlg_HW_AO;
  pCurrConnPage = nullptr;
  // The window is created on the first visit and reused later. On reuse the locations may still be
  // bound to the editor's tree items, so they are taken back before the page is shown.
  if (!Dlg_HW_AO.IsWindow())
    Dlg_HW_AO.Create(3, m_rcFree.left, m_rcFree.top, m_rcFree.right, m_rcFree.bottom, IDD_DLG_HW_AO, PageOwner());
  else Dlg_HW_AO.TakeBackItems();
  if (Dlg_HW_AO.IsWindow() && !Dlg_HW_AO.IsWindowVisible()) Dlg_HW_AO.ShowForm();
  pCurrHW_Radio = GetDlgItem(IDC_HW_CNFG_RADIO_AO);
}

void cDlg_HW_Cnfg::OnBnClickedRadioPZ() {
  T_HW_PZ_VIEW& v = HW_PZ_View;
  if (v.pPage && m_pChild == v.pPage && v.pMode && *v.pMode == 1) return;
  // Reset before the combo is cleared below, so a return to the tree view starts with no family
  // handled.
  m_iLastDevFamily = -1;
  pCurrHW_Radio = GetDlgItem(IDC_HW_CNFG_RADIO_PZ);
  // The family page is only hidden and its window is reused when the family is chosen again,
  // whereas the parameter page of the selected access point is closed.
  if (pCurrConnPage) pCurrConnPage->HideForm();
  pCurrConnPage = nullptr;
  if (Dlg_HW_AO.m_pChild) CloseForm(Dlg_HW_AO.m_pChild);
  Dlg_HW_AO.m_pChild = nullptr;
  if (m_pChild) m_pChild->HideForm();
  m_pChild = nullptr;
  RefreshCombo(m_cb_DevType);
  // Device families belong to the tree view alone; ShowAO_Page enables the combo again.
  m_cb_DevType.EnableWindow(FALSE);
  if (!v.pPage) return;
  m_pChild = v.pPage;
  // The mode is set before the window is created or shown, so the editor comes up as the
  // permission view.
  if (v.pMode) *v.pMode = 1;
  if (v.pPage->IsWindow()) {
    // An existing editor window still shows the tree from its last visit, so it is refilled before
    // it appears.
    if (v.RefillAO) v.RefillAO();
    v.pPage->ShowForm();
    return;
  }
  v.pPage->Create(6, m_rcFree.left, m_rcFree.top, m_rcFree.right, m_rcFree.bottom, IDD_DLG_PZ, PageOwner());
  if (v.pPage->IsWindow() && !v.pPage->IsWindowVisible()) v.pPage->ShowForm();
}

// Handles both the end of a selection and the combo receiving the focus, so it can run several
// times for one choice.
void cDlg_HW_Cnfg::OnCbnSelendokDevType() {
  const int sel = m_cb_DevType.GetCurSel();
  // Stops the repeats: only a row other than the last one handled goes further. An empty selection
  // is remembered too, and then ends at the next test.
  if (sel == m_iLastDevFamily) return;
  m_iLastDevFamily = sel;
  if (sel < 0) return;
  const DWORD item = static_cast<DWORD>(m_cb_DevType.GetItemData(sel));
  // The value is used as an index into HW_ConnPages, so anything outside 1 to 6 is turned away
  // before the access.
  if (item < DEV_FAMILY_QX_RS485 || item > DEV_FAMILY_MRVT2) return;
  const T_HW_CONN_PAGE& pg = HW_ConnPages[item];
  if (!pg.pPage) return;
  if (pg.pPage == pCurrConnPage && pg.pPage->IsWindow() && pg.pPage->IsWindowVisible()) return;
  if (pCurrConnPage) pCurrConnPage->HideForm();
  pCurrConnPage = nullptr;
  // The parameter page uses the same room right of the tree as the family page, so it makes way
  // first.
  if (Dlg_HW_AO.m_pChild) CloseForm(Dlg_HW_AO.m_pChild);
  Dlg_HW_AO.m_pChild = nullptr;
  pCurrConnPage = pg.pPage;
  if (pg.pPage->IsWindow()) {
    pg.pPage->ShowForm();
    return;
  }
  // Only the width is used, because GetWindowRect gives screen coordinates while the free area is
  // the bar's own. With the area starting at 0 and a tree page 300 pixels wide, the family page
  // starts at 300; with no tree window the width is 0.
  RECT wr{};
  if (Dlg_HW_AO.IsWindow()) Dlg_HW_AO.GetWindowRect(&wr);
  // The area below the bar that the tree page shares: the family page stands at its right
  // edge, as high as the tree page, and leaves its detail page the room between the two.
  pg.pPage->Create(4, m_rcFree.left + (wr.right - wr.left), m_rcFree.top, m_rcFree.right, m_rcFree.bottom, pg.IDD,
                   PageOwner());
  if (m_pChild && m_pChild->IsWindow() && !m_pChild->IsWindowVisible()) m_pChild->ShowForm();
}

// ---- activation ---------------------------------------------------------------------------------

void cDlg_HW_Cnfg::OnBnClickedButtonActivate() {
  // A part of the configuration would go to the devices and over the files.
  if (!HW_CnfgWholeOrTell()) return;
  // Any answer but IDOK leaves here, before a card or a file has been written.
  if (MsgBoxYesNo(TXT_ATTENTION, u"Вы полностью завершили настройку оборудования и разрешений прохода?",
                  u"Выполнить активацию?", u"Позже", u"Активировать") != IDOK)
    return;
  LOG_MSSG(" _____ Активация конфигурации");
  cBusyBar busy(PageOwner(), cBusyBar::Centred);
  // What failed on the way: the activation goes on, and its end names them.
  std::u16string failed;
  // Collects the failures one per line, with the break put only between entries.
  auto note = [&failed](const std::u16string& what) {
    if (!failed.empty()) failed += u"\r\n";
    failed += what;
  };
  if (!hw_upload::LoadCardsList()) note(u"Не загружен список карт.");
  std::u16string groups;
  for (T_TREE_ELEM* e = PG_Tree.GetFirst(); e; e = static_cast<T_TREE_ELEM*>(e->pNE.get())) {
    auto* pg = static_cast<T_ELEM_PG*>(e);
    // A department that fails does not stop the others; its name joins a comma-separated list that
    // becomes a single line of the final message.
    if (hw_upload::WritePG_Cards(pg)) continue;
    if (!groups.empty()) groups += u", ";
    groups += pg->Txt;
  }
  if (!groups.empty()) note(u"Не все карты записаны в устройства: " + groups + u".");
  // The backup comes before the saves, which overwrite the files it is to keep.
  BackupData();
  if (!SaveHW_Cnfg()) note(u"Не сохранены файлы конфигурации оборудования.");
  if (!SavePG()) note(u"Не сохранены разрешения прохода подразделений.");
  // The checks run after the cards and files have been written, so a return from here does not
  // take those steps back.
  if (!Dlg_PZ.CheckCnfg()) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kNotActivated, kFixErrors);
    return;
  }
  if (!Dlg_HW_AO.CheckHW_Cnfg()) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kNotActivated, kFixErrors);
    return;
  }
  LoadDevInfo();
  if (!failed.empty()) {
    LOG_MSSG("Активация с ошибками");
    MsgBox(INFO_KIND_WARNING, TXT_ATTENTION, u"Конфигурация активирована с ошибками.", failed.c_str());
    return;
  }
  MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Конфигурация активирована", nullptr);
}

// ---- the configuration archive ------------------------------------------------------------------

void cDlg_HW_Cnfg::OnBnClickedButtonSaveToFile() { HW_CnfgSaveToFile(); }

// An imported configuration replaces what the pages show: they close before the old one
// is freed, whatever the reload then gives.
void cDlg_HW_Cnfg::OnBnClickedButtonLoadFromFile() {
  HW_CnfgLoadFromFile([this] { ClosePages(); });
}

// ---- closing ---------------------------------------------------------------------------------------

void cDlg_HW_Cnfg::SaveDevInfo() {
  LOG_MSSG("updating AO data");
  // A refused write leaves the table as it was, so the list in memory is reloaded only after a
  // successful one.
  if (!WriteDevInfo()) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
    return;
  }
  LoadDevInfo();
}

void cDlg_HW_Cnfg::OnDestroy() {
  Default();
  // Nothing is written from a partly loaded configuration, since saving it would replace the
  // complete one with the part in memory.
  if (HW_CnfgWhole()) {
    BackupData();
    SaveHW_Cnfg();
    SavePG();
    SaveDevInfo();
  } else {
    // Only a part loaded: the files, the departments' zones (read against the objects that
    // loaded), DEV_INFO and the day's backup keep the last whole configuration.
    LOG_MSSG("Конфигурация оборудования загружена не полностью - не сохранена");
  }
  // The pages go with the bar also when DEV_INFO was not rewritten: none outlives it.
  ClosePages();
}

void cDlg_HW_Cnfg::ClosePages() {
  if (HW_PZ_View.pPage) CloseForm(HW_PZ_View.pPage);
  CloseForm(&Dlg_HW_AO);
  for (const T_HW_CONN_PAGE& pg : HW_ConnPages)
    if (pg.pPage) CloseForm(pg.pPage);
  // Must come before the pointer is cleared, as it is the only way left here to reach the checked
  // radio.
  if (pCurrHW_Radio) pCurrHW_Radio->SendMessage(BM_SETCHECK, BST_UNCHECKED, 0);
  pCurrHW_Radio = nullptr;
  // With no current page, the early return in ShowAO_Page does not apply and the next visit
  // creates the tree page anew.
  m_pChild = nullptr;
  pCurrConnPage = nullptr;
}
