// The parameter pages of one QX door controller, opened by the access-object page for the
// device of the selected access point: cDlg_HW_QX_RS485 (dialog 158) for a controller on
// the RS-485 line of a local serial port, cDlg_HW_QX_UDP (dialog 168) for one on a channel
// of an ETH converter. Opening reads the controller's information and four settings (the
// serial number first, then the clock, set to this computer's when 6 s or more apart and
// read back); the settings typed or chosen are written a byte each and read back; the two
// reader directions and the door sensor change only the record.
//
// The line page talks through the RS-485 page's serial link, opened on the controller's own
// port first; the converter page holds the ETH family lock for its exchanges and points the
// channel object at the converter. GUI thread only.
#pragma once

#include <optional>

#include "prj/gui/client/cdlg_hw_params.h"
#include "prj/gui/cntrls/exedit.h"
#include "prj/hw/inc/dev.h"

enum : UINT {
  IDD_DLG_HW_QX_RS485 = 158,
  IDD_DLG_HW_QX_UDP = 168,
  IDC_HW_QX_DOOR_SENSOR = 1349,
  IDC_HW_QX_DOOR_LBL = 1292,
  IDC_HW_QX_SN = 1104,
  IDC_HW_QX_SN_LBL = 1290,
  IDC_HW_QX_BUS_ADDR = 1032,
  IDC_HW_QX_BUS_ADDR_LBL = 1291,
  IDC_HW_QX_CAPTION = 1297,
  IDC_HW_QX_SENSOR_ON = 1368,
  IDC_HW_QX_SENSOR_OFF = 1369,
};

// Slots of T_VALS_QX.
enum : int {
  QX_V_SN, QX_V_SW_VER, QX_V_MODEL_NUM, QX_V_BATTERY_STATE, QX_V_TIME, QX_V_LOCK_W_TIME, QX_V_LOCK_MODE,
  QX_V_ANTI_PASS_BACK_MODE, QX_V_READER_FORMAT, QX_V_CONTROLLER_MODE, QX_NUM_VALS
};

class cDlg_HW_QX : public cDlg_Form {
 public:
  cDlg_HW_QX(UINT idd, bool udp);
  ~cDlg_HW_QX() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);
  void OnBnClickedSave();
  void OnBnClickedReread();
  void OnBnClickedConnect();
  void OnBnClickedRestart();
  void OnBnClickedReset();
  void OnCbnSelchangeDir1();
  void OnCbnSelchangeDir2();
  void OnCbnSelendokDoorSensor();
  void OnDoorSensorOn();
  void OnDoorSensorOff();
  bool ReadParams();
  void Connect();
  void Disconnect();

  // The rows of the value slots (null for a slot without one of that kind).
  T_FIELD_NUM* NumRowOf(int slot);
  T_FIELD_CHOICE* ChoiceRowOf(int slot);
  T_VALS_QX* Vals();
  LONG& DoorSensorUsed();

  cExListBox m_list;
  cExListBox m_listConn;
  cExComboBox m_cmbDir1, m_cmbDir2, m_cmbDoorSensor;
  cExBttn m_bttnReread, m_bttnSave;
  cExEdit m_edtSN, m_edtBusAddr;
  cCaption m_caption;

  T_ELEM_AP_DEV* m_pE_AP_Dev = nullptr;  // the access point's element (kept for the tree page)
  T_DEV_DATA* m_pDevData = nullptr;
  bool m_bConnected = false;

  DECLARE_MESSAGE_MAP()

 private:
  // Opens the way to the controller for one operation; false when it cannot be used (a
  // message was shown or the lock logged its time-out).
  bool PrepareLink(std::optional<cDevLock>& lock, DWORD lockOp);
  // A command without payload (restart, factory reset) on the converter's channel, then the
  // controller's restart time and a new read; a failure (any status but 0 when
  // anyStatusFails, else only no answer) shows the exchange error.
  void CommandAndReread(int cmd, DWORD lockOp, bool anyStatusFails);
  BYTE BusAddr();
  LONG Get(int cmd);
  LONG Data(int cmd, const BYTE* pPayload, int len);
  void TimeTableOn();
  void ClearVals();
  void PlaceControls();
  void DirChanged();

  const bool m_bUdp;
  T_FIELD_DATA m_hdrInfo, m_hdrSettings;
  T_FIELD_NUM m_rowSwVer, m_rowModel, m_rowTime, m_rowLockTime;
  T_FIELD_CHOICE m_rowBattery, m_rowLockMode, m_rowAntiPassBack, m_rowReaderFormat, m_rowControllerMode;
  T_FIELD_HEAD* m_rows[11] = {};
  T_FIELD_NUM m_rowConnSN, m_rowConnBus, m_rowConnEthSN, m_rowConnEthIP;
  T_FIELD_CHOICE m_rowConnCh;
  T_FIELD_HEAD* m_connRows[5] = {};
};

class cDlg_HW_QX_RS485 : public cDlg_HW_QX {
 public:
  cDlg_HW_QX_RS485() : cDlg_HW_QX(IDD_DLG_HW_QX_RS485, false) {}
};

class cDlg_HW_QX_UDP : public cDlg_HW_QX {
 public:
  cDlg_HW_QX_UDP() : cDlg_HW_QX(IDD_DLG_HW_QX_UDP, true) {}
};

extern cDlg_HW_QX_RS485 Dlg_HW_QX_RS485;
extern cDlg_HW_QX_UDP Dlg_HW_QX_UDP;
