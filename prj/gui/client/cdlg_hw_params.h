// cDlg_HW_Params: the parameter page of one device of a networked family, opened by the
// access-object page for the device of the selected access point. Opening it reads the
// device under the family lock (serial number first, then the family's read list, then the
// clock, set to this computer's when they are 6 s or more apart and read back); the settings
// typed or chosen are written a byte each and read back after a second; the directions of
// the two readers change only the record. Restart and factory reset sit behind buttons the
// templates create hidden. What differs by family is a table (T_PARAM_FAM); the ZRG and PLX
// pages derive from it (cdlg_hw_zrg.h, cdlg_hw_plx.h).
#pragma once

#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/excombobox.h"
#include "prj/gui/cntrls/exlistbox.h"
#include "prj/gui/cntrls/fielddata.h"
#include "prj/hw/inc/dev_data.h"

enum : UINT {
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
  IDC_HW_PRM_CLEAR = 1373,
};

constexpr int MAX_PARAM_ROWS = 16;

// One row of a family's parameter list: a header (FIELD_HEADER), a choice (FIELD_CHOICE)
// among Items, or a value of that kind; Slot indexes the family's value block.
struct T_PARAM_ROW {
  LONG Kind;
  const WCHAR* Caption;
  bool ReadOnly;
  int Slot;
  T_LIST_ITEM* Items;
  DWORD Count;
};
// Cmd PARAM_READ_CLOCK: the family's clock read (the terminals read their clock last).
constexpr int PARAM_READ_CLOCK = -1;
struct T_PARAM_READ {
  int Cmd;
  int Slot;
};
struct T_PARAM_WRITE {
  int Slot;
  int Set;
  int Get;
};

struct T_PARAM_FAM {
  UINT IDD;
  DWORD Type;
  HANDLE* phMtx;
  const char* SnCheck;                       // the internal check's text for another serial number
  const T_PARAM_ROW* Rows;
  int NumRows;
  int NumVals;                               // slots of the value block
  const T_PARAM_READ* Reads;
  int NumReads;
  const T_PARAM_WRITE* Writes;
  int NumWrites;
  int CmdGetSN, CmdSetTime, CmdGetTime, CmdRestart, CmdReset;
  int TimeSlot;
  T_VALS_CONN* (*Conn)(T_DEV_DATA* pRec);
  T_DEV_VAL* (*Vals)(T_DEV_DATA* pRec);
  void (*Aim)(DWORD ip, int port);
  // The commands to the record's device (the terminals pace them by the record's tick).
  LONG (*Get)(T_DEV_DATA* pRec, int cmd, DWORD sn);                                // the reply word or -1
  LONG (*Data)(T_DEV_DATA* pRec, int cmd, DWORD sn, const void* pData, int kind);  // the status or -1
  // The clock in the device's byte order: read (-1 failed) and set (-1 failed).
  LONG (*GetTime)(T_DEV_DATA* pRec, DWORD sn);
  LONG (*SetTime)(T_DEV_DATA* pRec, DWORD sn, DWORD t);
  // After the read list (ZRG: the error byte).
  void (*ReadMore)(T_DEV_DATA* pRec, T_DEV_VAL* pVals, DWORD sn);
  bool EveryReadCounts;      // a failed read of any entry makes the read fail (PLX)
  bool RestartWithRecordSN;  // the restart goes to the record's serial number (PLX)
  const WCHAR* CmdFailTxt;   // the restart and reset failure text
  bool HasDirs;              // the two reader direction combos (ZRG, PLX)
  DWORD ClockPauseMs;        // after the clock step (terminals: 10 ms)
  // The hidden clear button: the result of clearing (0 done), or null for none (MRVT1).
  LONG (*Clear)(T_DEV_DATA* pRec, DWORD ip, DWORD sn);
};

class cDlg_HW_Params : public cDlg_Form {
 public:
  explicit cDlg_HW_Params(const T_PARAM_FAM& fam);
  ~cDlg_HW_Params() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void OnDestroy();
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);
  void OnBnClickedConnect();
  void OnBnClickedSave();
  void OnBnClickedReread();
  void OnBnClickedRestart();
  void OnBnClickedReset();
  void OnBnClickedClear();
  void OnCbnSelchangeDir1();
  void OnCbnSelchangeDir2();
  bool ReadParams();
  void Connect();
  void Disconnect();
  // The value row of a slot (null for a slot without one, or a choice row).
  T_FIELD_NUM* NumRowOf(int slot);

  cExListBox m_list;
  cExListBox m_listConn;
  cExComboBox m_cmbDir1, m_cmbDir2;
  cExBttn m_bttnReread, m_bttnSave;
  cCaption m_caption;
  T_FIELD_NUM m_rowConnSN, m_rowConnIP;

  T_DEV_DATA* m_pDevData = nullptr;
  DWORD m_hItem = 0;  // the access point's tree item, kept for the tree page
  bool m_bConnected = false;
  // Where the page's commands go: the device's address and port, and the serial number the
  // device reported at the last read.
  DWORD CurIP = 0, CurSN = DEV_VAL_NONE;
  int CurPort = 7001;

  DECLARE_MESSAGE_MAP()

 protected:
  const T_PARAM_FAM& m_Fam;

 private:
  T_DEV_VAL* Slots();
  void ClearVals();
  void PlaceControls();
  void DirChanged();

  T_FIELD_DATA m_hdrs[MAX_PARAM_ROWS];
  T_FIELD_NUM m_nums[MAX_PARAM_ROWS];
  T_FIELD_CHOICE m_choices[MAX_PARAM_ROWS];
  T_FIELD_HEAD* m_rows[MAX_PARAM_ROWS] = {};
  T_FIELD_HEAD* m_connRows[2] = {};
  T_FIELD_NUM* m_numOfSlot[MAX_PARAM_ROWS] = {};
};
