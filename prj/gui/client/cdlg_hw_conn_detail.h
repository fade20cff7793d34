// cDlg_HW_ConnDetail: the detail page of a device found by discovery (dialog 203): its
// network values and message channel as read-only rows, the name of its access point and
// the button that creates the point. Attaching a device reads the device's message channel
// under the family lock and points it at this computer when the device lies in one of this
// computer's /24 networks (then restarts it and reads the channel again).
// One derived page per networked family (ZRG, PLX, MRVT1, MRVT2), told apart by a table.
#pragma once

#include "prj/dataexch/hw_ao.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/exedit.h"
#include "prj/gui/cntrls/exlistbox.h"
#include "prj/gui/cntrls/fielddata.h"
#include "prj/hw/inc/dev_data.h"

enum : UINT {
  IDD_DLG_HW_CONN_DETAIL = 203,
  IDC_HW_DETAIL_LIST = 1026,
  IDC_HW_DETAIL_AP_NAME = 1128,
  IDC_HW_DETAIL_ADD_AP = 1127,
};
constexpr int AP_NAME_LEN = 128;

// What attaching needs of the access-object page: the new access point of the device under
// the location selected there, or null (that page shows its own messages). The page sets
// it while its window exists.
using ADD_DEV_TO_AP_FN = T_ELEM_AP_DEV* (*)(const WCHAR* apName, T_DEV_DATA* pDev);
extern ADD_DEV_TO_AP_FN pAddDevToAP;

// The message channel commands of one family, addressed to the record's device.
struct T_CONN_FAM {
  DWORD Type;
  HANDLE* phMtx;
  T_VALS_CONN* (*Conn)(T_DEV_DATA* pRec);
  void (*Aim)(DWORD ip);                                  // the family object towards ip:7001
  LONG (*GetDstIp)(T_DEV_DATA* pRec);
  LONG (*GetDstPort)(T_DEV_DATA* pRec);
  LONG (*SetDstIp)(T_DEV_DATA* pRec, const BYTE* pData);  // 5 bytes: 2, then the address
  LONG (*Restart)(T_DEV_DATA* pRec);                      // the reply status, or -1
  bool RestartNeedsOk;                                    // only status 0 counts as restarted
  const WCHAR* DefName;
  const WCHAR* AlreadyTxt;
};
extern const T_CONN_FAM ConnFam_ZRG, ConnFam_PLX, ConnFam_MRVT1, ConnFam_MRVT2;

class cDlg_HW_ConnDetail : public cDlg_Form {
 public:
  explicit cDlg_HW_ConnDetail(const T_CONN_FAM& fam);
  ~cDlg_HW_ConnDetail() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void AttachDev(T_DEV_DATA* pDev);
  void OnBnClickedButtonAddAp();
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);
  void RefreshVals();
  void PlaceControls();

  cExListBox m_list;
  WCHAR m_ApName[AP_NAME_LEN] = {};
  cExEdit m_edtName;
  cExBttn m_bttnAdd;

  const T_CONN_FAM& m_Fam;
  T_DEV_DATA* m_pDev = nullptr;
  T_VALS_CONN* m_pConnVals = nullptr;
  T_FIELD_DATA m_hdrNet, m_hdrChannel;
  T_FIELD_NUM m_rowSN, m_rowIP, m_rowMask, m_rowGateway, m_rowPort, m_rowDstIP, m_rowDstPort;
  T_FIELD_HEAD* m_rows[9] = {};

  DECLARE_MESSAGE_MAP()

 private:
  T_FIELD_NUM* ValRows(int i);
  void ReadChannel(T_VALS_CONN* c);
  void SetNameEdit();
};

class cDlg_HW_ZRG_ConnDetail : public cDlg_HW_ConnDetail {
 public:
  cDlg_HW_ZRG_ConnDetail() : cDlg_HW_ConnDetail(ConnFam_ZRG) {}
};
class cDlg_HW_PLX_ConnDetail : public cDlg_HW_ConnDetail {
 public:
  cDlg_HW_PLX_ConnDetail() : cDlg_HW_ConnDetail(ConnFam_PLX) {}
};
class cDlg_HW_MRVT1_ConnDetail : public cDlg_HW_ConnDetail {
 public:
  cDlg_HW_MRVT1_ConnDetail() : cDlg_HW_ConnDetail(ConnFam_MRVT1) {}
};
class cDlg_HW_MRVT2_ConnDetail : public cDlg_HW_ConnDetail {
 public:
  cDlg_HW_MRVT2_ConnDetail() : cDlg_HW_ConnDetail(ConnFam_MRVT2) {}
};

extern cDlg_HW_ZRG_ConnDetail Dlg_HW_ZRG_ConnDetail;
extern cDlg_HW_PLX_ConnDetail Dlg_HW_PLX_ConnDetail;
extern cDlg_HW_MRVT1_ConnDetail Dlg_HW_MRVT1_ConnDetail;
extern cDlg_HW_MRVT2_ConnDetail Dlg_HW_MRVT2_ConnDetail;
