// cDlg_HW_Params: the parameter page of one device of a networked family, opened by the
// access-object page for the device of the selected access point. Opening it reads the
// device under the family lock (serial number first, then the family's read list, then the
// clock, set to this computer's when they are 6 s or more apart and read back); the settings
// typed or chosen are written a byte each and read back after a second; the directions of
// the two readers change only the record. Restart and factory reset sit behind buttons the
// templates create hidden. What differs by family is a table (T_PARAM_FAM); the ZRG and PLX
// pages derive from it (cdlg_hw_zrg.h, cdlg_hw_plx.h).
#pragma once

#include "prj/gui/cntrls/busy_bar.h"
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

// The commands to the record's device (the terminals pace them by the record's tick).
struct T_PARAM_CMDS {
  void (*Aim)(DWORD ip, int port);
  LONG (*Get)(T_DEV_DATA* pRec, int cmd, DWORD sn);                                // the reply word or -1
  LONG (*Data)(T_DEV_DATA* pRec, int cmd, DWORD sn, const void* pData, int kind);  // the status or -1
  // The clock in the device's byte order: read (-1 failed) and set (-1 failed).
  LONG (*GetTime)(T_DEV_DATA* pRec, DWORD sn);
  LONG (*SetTime)(T_DEV_DATA* pRec, DWORD sn, DWORD t);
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
  T_PARAM_CMDS Cmds;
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

// What the family tables share: the styles of their templates' controls, the choices and
// rows more than one family shows, and the command steps of a device that answers each
// command on its own (ZRG, PLX; the terminals pace theirs by the record's tick).
namespace hw_params {

constexpr DWORD kBttn = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kHidden = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kList = LBS_OWNERDRAWVARIABLE | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_NOSEL | WS_VISIBLE;
constexpr DWORD kCombo = CBS_DROPDOWN | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL;

extern T_LIST_ITEM kBattery[3];
extern T_LIST_ITEM kReaderFormat[2];

constexpr T_PARAM_ROW kInfoHeader{FIELD_HEADER, u"Информация об устройстве", true, -1, nullptr, 0};
constexpr T_PARAM_ROW kSettingsHeader{FIELD_HEADER, u"Настройки устройства", true, -1, nullptr, 0};
constexpr T_PARAM_ROW VerRow(int slot) { return {FIELD_VER, u"Версия ПО", true, slot, nullptr, 0}; }
constexpr T_PARAM_ROW ModelRow(int slot) { return {FIELD_MODEL, u"Модель", true, slot, nullptr, 0}; }
constexpr T_PARAM_ROW TimeRow(int slot) { return {FIELD_DATETIME, u"Время", true, slot, nullptr, 0}; }
constexpr T_PARAM_ROW BatteryRow(int slot) { return {FIELD_CHOICE, u"Батарея", true, slot, kBattery, 3}; }
constexpr T_PARAM_ROW ReaderFormatRow(int slot) {
  return {FIELD_CHOICE, u"формат сообщения", false, slot, kReaderFormat, 2};
}

// The steps of a family table whose device object takes a command, the serial number and
// a payload byte (NoVal: none), the clock as a 4-byte payload.
template <auto& Dev, BYTE NoVal, int GetTimeCmd, int SetTimeCmd>
struct T_PARAM_STEPS {
  static void Aim(DWORD ip, int port) { Dev.SetDstAddr(ip, port); }
  static LONG Get(T_DEV_DATA*, int cmd, DWORD sn) { return Dev.Cmmnd(cmd, sn, NoVal); }
  static LONG Data(T_DEV_DATA*, int cmd, DWORD sn, const void* p, int kind) { return Dev.CmmndData(cmd, sn, p, kind); }
  static LONG GetTime(T_DEV_DATA*, DWORD sn) { return Dev.Cmmnd(GetTimeCmd, sn, NoVal); }
  static LONG SetTime(T_DEV_DATA*, DWORD sn, DWORD t) { return Dev.CmmndData(SetTimeCmd, sn, &t, 4); }
  static constexpr T_PARAM_CMDS kCmds{Aim, Get, Data, GetTime, SetTime};
};

// Moves each row of a page's controls (two ids, 0 for none) under the row before it: the
// first row firstGap below bottom, the others the layout's control gap apart. The last row's
// shift, by which the page grows.
int StackRows(CWnd* page, const int (*rows)[2], int count, int bottom, int firstGap);

// The link buttons of a parameter page (this one and the QX pages): the page's own Connect
// reads the device; clear empties the page's value slots.
template <class Page, class Clear>
void Disconnect(Page& page, Clear clear) {
  if (!page.m_bConnected) return;
  clear();
  page.m_list.UpdateVals();
  page.SetDlgItemTextW(IDC_HW_PRM_CONNECT, u"Подключиться к устройству");
  page.m_bConnected = false;
}

template <class Page>
void ToggleConnect(Page& page) {
  cBusyBar busy(&page, cBusyBar::Centred);
  if (page.m_bConnected)
    page.Disconnect();
  else
    page.Connect();
}

template <class Page>
void Reconnect(Page& page) {
  cBusyBar busy(&page, cBusyBar::Centred);
  if (page.m_bConnected) page.Disconnect();
  page.Connect();
}

}  // namespace hw_params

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
  void CommandAndReread(int cmd, DWORD lockOp, DWORD sn, bool anyStatusFails);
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
