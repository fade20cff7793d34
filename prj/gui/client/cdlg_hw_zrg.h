// cDlg_HW_ZRG: the parameter page of one ZRG turnstile controller (dialog 157). Opening it
// reads the controller under the family lock (serial number first, then every parameter,
// then the clock, set to this computer's when they are 6 s or more apart); the settings
// typed or chosen are written one byte each and read back after a second; the directions of
// the two readers change only the record. Restart and factory reset sit behind buttons the
// template creates hidden.
#pragma once

#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/excombobox.h"
#include "prj/gui/cntrls/exlistbox.h"
#include "prj/gui/cntrls/fielddata.h"
#include "prj/hw/inc/dev_data.h"

enum : UINT {
  IDD_DLG_HW_ZRG = 157,
  IDC_HW_PRM_RESTART = 1033,
  IDC_HW_PRM_RESET = 1034,
  IDC_HW_PRM_CONNECT = 1013,
  IDC_HW_PRM_LIST = 1026,
  IDC_HW_PRM_CONN_LIST = 1031,
  IDC_HW_PRM_DIR1_LBL = 1294,
  IDC_HW_PRM_DIR1 = 1357,
  IDC_HW_PRM_DIR2_LBL = 1295,
  IDC_HW_PRM_DIR2 = 1358,
  IDC_HW_PRM_CAPTION = 1296,
  IDC_HW_PRM_SAVE = 1035,
  IDC_HW_PRM_REREAD = 1036,
};

constexpr int NUM_OF_ZRG_VALS = sizeof(T_VALS_ZRG) / sizeof(T_DEV_VAL);
constexpr int NUM_OF_ZRG_ROWS = 13;

class cDlg_HW_ZRG : public cDlg_Form {
 public:
  cDlg_HW_ZRG();
  ~cDlg_HW_ZRG() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void OnDestroy();
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);
  void OnBnClickedConnect();
  void OnBnClickedSave();
  void OnBnClickedReread();
  void OnBnClickedRestart();
  void OnBnClickedReset();
  void OnCbnSelchangeDir1();
  void OnCbnSelchangeDir2();
  bool ReadParams();
  void Connect();
  void Disconnect();

  cExListBox m_list;
  cExListBox m_listConn;
  cExComboBox m_cmbDir1, m_cmbDir2;
  cExBttn m_bttnReread, m_bttnSave;
  cCaption m_caption;

  T_DEV_DATA_ZRG* m_pDevData = nullptr;
  DWORD m_hItem = 0;  // the access point's tree item, kept for the tree page
  bool m_bConnected = false;

  T_FIELD_DATA m_hdrInfo, m_hdrSettings;
  T_FIELD_NUM m_rowSwVer, m_rowModel, m_rowTime, m_rowPassTimeout, m_rowPassTimeoutUser, m_rowAlarmTimeout;
  T_FIELD_CHOICE m_rowBattery, m_rowFileSys, m_rowStorage, m_rowReaderFormat, m_rowIndicator;
  T_FIELD_NUM m_rowConnSN, m_rowConnIP;
  T_FIELD_HEAD* m_rows[NUM_OF_ZRG_ROWS] = {};
  T_FIELD_HEAD* m_connRows[2] = {};

  DECLARE_MESSAGE_MAP()

 private:
  T_DEV_VAL* Slots();
  void ClearVals();
  void PlaceControls();
};

extern cDlg_HW_ZRG Dlg_HW_ZRG;
// The serial number and address the page's commands go to.
extern DWORD ZRG_CurIP, ZRG_CurSN;
extern int ZRG_CurPort;
