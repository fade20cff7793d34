// cDlg_HW_Cntrl: the door and turnstile opening panel (dialog 171). It lists the access
// points with a door or turnstile controller as DEV_INFO describes them (the device-
// information list of the moment the window opens) and sends the chosen opening to Server
// (MSSG_OPEN on its hardware port), which drives the device. The forms of one door or one
// turnstile (dialogs 197 and 196) have no entry in the program.
#pragma once

#include <string>
#include <vector>

#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/hw/inc/dev_info.h"
#include "platform/ui/listctrls.h"

enum : UINT {
  IDD_DLG_HW_CNTRL = 171,
  IDC_HW_CNTRL_CAPTION = 1294,
  IDC_HW_CNTRL_FRAME = 1295,
  IDC_HW_CNTRL_LIST = 1026,
  IDC_HW_CNTRL_OPEN_DOOR = 1289,
  IDC_HW_CNTRL_OPEN_IN = 1286,
  IDC_HW_CNTRL_OPEN_OUT = 1288,
};

// One row of the panel, copied from the device-information list under its lock: the list
// may be reloaded while the panel is open.
struct T_HW_CNTRL_ROW {
  DWORD ID_DEV;
  DWORD TYPE;
  DWORD SN;  // as DEV_INFO stores it: the device's serial number with its bytes reversed
  std::u16string NAME;
};

class cDlg_HW_Cntrl : public cDlg_Form {
 public:
  cDlg_HW_Cntrl();
  ~cDlg_HW_Cntrl() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void OnNMClickList(NMHDR* nm, LRESULT* result);
  void OnBnClickedButtonOpenDoor();
  void OnBnClickedButtonOpenIn();
  void OnBnClickedButtonOpenOut();
  void EnableOpenButtons(DWORD type);

  CListCtrl m_list;
  std::vector<T_HW_CNTRL_ROW> m_rows;
  const T_HW_CNTRL_ROW* m_pSelRow = nullptr;
  cCaption m_cap;
  cFrameS m_frame;
  cExBttn m_bttn_OpenDoor, m_bttn_OpenIn, m_bttn_OpenOut;

  DECLARE_MESSAGE_MAP()

 private:
  void Open(BYTE dir, const char* logText);
};

extern cDlg_HW_Cntrl Dlg_HW_Cntrl;
