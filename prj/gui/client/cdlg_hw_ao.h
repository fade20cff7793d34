// cDlg_HW_AO: the access-object tree page (dialog 156), the left page of the hardware view.
// Locations at any depth with their access points, one device each; new locations at the
// root or under the selected one, deletion of a location's branch or of one access point
// (the devices' card stores are cleared), and the parameter page of the selected access
// point's device as the page's child form. The family pages attach discovered devices
// through AddDevToAP; the activation checks the device lists with CheckHW_Cnfg.
//
// The page edits the configuration in memory (AO_Tree, the device lists); the hardware bar
// saves it. GUI thread only.
#pragma once

#include "prj/data/hw_cnfg.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/excombobox.h"
#include "prj/gui/cntrls/extree.h"

enum : UINT {
  IDD_DLG_HW_AO = 156,
  IDC_HW_AO_CAPTION = 1294,
  IDC_HW_AO_TREE = 1037,
  IDC_HW_AO_NAME = 1039,
  IDC_HW_AO_DEL = 1043,
  IDC_HW_AO_NEW_LOCATION = 1040,
  IDC_HW_AO_ADD = 1044,
};
enum : UINT { IDB_HW_AO_DEL = 245, IDB_HW_AO_NEW_LOCATION = 234, IDB_HW_AO_ADD = 304 };
// The caption's shorter text when the long one does not fit.
constexpr const WCHAR* IDS_HW_AO_CAPTION_SHORT = u"Объекты доступа";

// The parameter page of each device type (1 to 6) and its dialog, shown as the tree page's
// child form for a selected access point; null while that family's page is not in the
// program (the selection then shows no page).
struct T_HW_PARAM_PAGE {
  cDlg_Form* pPage;
  UINT IDD;
  // Hands the page the selected item and the device before its window is created.
  void (*Bind)(cDlg_Form* page, HTREEITEM item, T_DEV_DATA* pDev);
  // Whether the page's window shows this device.
  bool (*Shows)(cDlg_Form* page, T_DEV_DATA* pDev);
};
extern T_HW_PARAM_PAGE HW_ParamPages[DEV_TYPE_MRVT2_UDP + 1];

class cDlg_HW_AO : public cDlg_Form, public HW_AO_PAGE {
 public:
  cDlg_HW_AO();
  ~cDlg_HW_AO() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnInitDialog() override;

  T_ELEM_AP_DEV* AddDevToAP(const WCHAR* name, T_DEV_DATA* pDev);
  bool CheckHW_Cnfg();
  // The permission editor's object tree binds the same locations to its own items; before
  // this page is shown again its locations are bound back to this tree's items.
  void TakeBackItems();
  static int OnItemSel(HTREEITEM item, LIST_ELEM* pE);

  void OnBnClickedButtonDelItem();
  void OnBnClickedButtonNewLocation();
  void OnBnClickedButtonAddItem();
  void OnCbnSetfocusName();
  void OnCbnEditchangeName();
  void OnCbnSelName();

  // HW_AO_PAGE: what the detaching of a device needs of the tree.
  LIST_ELEM* GetParentElem(DWORD hItem) override;
  void DeleteItem(DWORD hItem) override;

  cExTree m_tree_AO;
  cExComboBox m_cb_Name;
  cImgBttn m_bttn_Del, m_bttn_NewLocation, m_bttn_Add;
  cCaption m_cap;

  DECLARE_MESSAGE_MAP()

 private:
  HTREEITEM AddLocation(bool child);
  void CaretToEnd();
};

extern cDlg_HW_AO Dlg_HW_AO;
// The element the selection callback handled last.
extern LIST_ELEM* pLastAO_Elem;

// The access point's tree picture by device type (door, turnstile, terminal).
int HW_AP_Image(DWORD devType);
