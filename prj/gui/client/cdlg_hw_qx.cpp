// The QX door controller parameter pages (see cdlg_hw_qx.h).
#include "prj/gui/client/cdlg_hw_qx.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_hw_qx_rs485_conn.h"
#include "prj/gui/client/page_util.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/hw/inc/dev_time.h"
#include "prj/hw/inc/eth_udp_dev.h"

namespace {

// Pause between writing a setting over RS485 and reading it back in OnBnClickedSave.
constexpr DWORD kLineWriteWaitMs = 1000;
// The same pause when the controller is reached through the Ethernet converter.
constexpr DWORD kEthWriteWaitMs = 1500;
// Wait after a restart or reset command before the parameters are read again.
constexpr DWORD kRestartWaitMs = 8000;
// Largest accepted difference in seconds between the time set and the time read back: 5 passes, 6
// is an error.
constexpr LONG kClockTolS = 5;
// One less than the eleven entries of m_rows, which keeps the controller mode row, the last one,
// off the list.
constexpr int kShownRows = 10;

constexpr DWORD kBttn = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP;
// Without WS_VISIBLE, so these buttons start hidden.
constexpr DWORD kHidden = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kList = LBS_OWNERDRAWVARIABLE | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_NOSEL | WS_VISIBLE;
constexpr DWORD kCombo = CBS_DROPDOWN | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kShownEdit = ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | WS_VISIBLE;

// The line dialog has no connect, restart or reset button and no connection list. Code shared by
// both pages has to check m_bUdp or accept a missing control.
const DLGTEMPLATE_T kQxLineDlg{
    IDD_DLG_HW_QX_RS485, 0, 0, 327, 160, WS_CHILD | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", IDC_HW_QX_SN_LBL, "Серийный номер", 8, 6, 113, 9, kLabel, 0},
     {"Edit", IDC_HW_QX_SN, "", 129, 4, 89, 12, kShownEdit, 0},
     {"Static", IDC_HW_QX_BUS_ADDR_LBL, "Номер устройства на шине RS485", 8, 20, 118, 9, kLabel, 0},
     {"Edit", IDC_HW_QX_BUS_ADDR, "", 129, 18, 89, 12, kShownEdit, 0},
     {"Static", IDC_HW_PRM_DIR1_LBL, "Направление 1|Считыватель 1", 8, 37, 113, 9, kLabel, 0},
     {"ComboBox", IDC_HW_PRM_DIR1, "", 129, 35, 89, 30, kCombo, 0},
     {"Static", IDC_HW_PRM_DIR2_LBL, "Направление 2|Считыватель 2", 8, 51, 114, 9, kLabel, 0},
     {"ComboBox", IDC_HW_PRM_DIR2, "", 129, 49, 89, 30, kCombo, 0},
     {"Static", IDC_HW_QX_DOOR_LBL, "Датчик двери", 8, 65, 113, 9, kLabel, 0},
     {"ComboBox", IDC_HW_QX_DOOR_SENSOR, "", 129, 63, 89, 30, kCombo, 0},
     {"ListBox", IDC_HW_PRM_LIST, "", 8, 81, 312, 45, kList, 0},
     {"Button", IDC_HW_PRM_SAVE, "Запомнить параметры", 226, 132, 92, 15, kBttn, 0},
     {"Button", IDC_HW_PRM_REREAD, "Перечитать параметры", 126, 132, 97, 15, kBttn, 0}}};
const DLGTEMPLATE_T kQxEthDlg{
    IDD_DLG_HW_QX_UDP, 0, 0, 327, 190, WS_CHILD | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", IDC_HW_QX_CAPTION, "контроллер двери VMD", 8, 4, 144, 8, kLabel, 0},
     {"Button", IDC_HW_PRM_CONNECT, "Подключиться к устройству", 222, 15, 98, 14, kHidden, 0},
     {"Button", IDC_HW_PRM_RESTART, "Рестарт", 225, 31, 33, 14, kHidden, 0},
     {"Button", IDC_HW_PRM_RESET, "Заводские параметры", 262, 31, 58, 14, kHidden, 0},
     {"ListBox", IDC_HW_PRM_CONN_LIST, "", 8, 16, 206, 45, kList, 0},
     {"Static", IDC_HW_PRM_DIR1_LBL, "Направление 1|Считыватель 1", 8, 67, 113, 9, kLabel, 0},
     {"ComboBox", IDC_HW_PRM_DIR1, "", 129, 65, 89, 30, kCombo, 0},
     {"Static", IDC_HW_PRM_DIR2_LBL, "Направление 2|Считыватель 2", 8, 81, 114, 9, kLabel, 0},
     {"ComboBox", IDC_HW_PRM_DIR2, "", 129, 79, 89, 30, kCombo, 0},
     {"Static", IDC_HW_QX_DOOR_LBL, "Датчик двери", 8, 95, 113, 9, kLabel, 0},
     {"ComboBox", IDC_HW_QX_DOOR_SENSOR, "", 129, 93, 89, 30, kCombo, 0},
     {"ListBox", IDC_HW_PRM_LIST, "", 8, 111, 312, 45, kList, 0},
     {"Button", IDC_HW_PRM_SAVE, "Запомнить параметры", 226, 162, 92, 15, kBttn, 0},
     {"Button", IDC_HW_PRM_REREAD, "Перечитать параметры", 126, 162, 97, 15, kBttn, 0}}};
struct Templates {
  Templates() {
    ui::RegisterDialogTemplate(&kQxLineDlg);
    ui::RegisterDialogTemplate(&kQxEthDlg);
  }
} kTemplates;

// The number after each text is its length in characters; keep the two in step.
T_LIST_ITEM kBattery[] = {{u"не определено", 13, 0}, {u"батарея исправна", 16, 0}, {u"низкий уровень заряда", 21, 0}};
T_LIST_ITEM kLockMode[] = {{u"электромагнитный", 16, 0}, {u"электромеханический", 19, 0}};
T_LIST_ITEM kAntiPassBack[] = {{u"контроль прохода отключен", 25, 0}, {u"контроль прохода включен", 24, 0}};
T_LIST_ITEM kReaderFormat[] = {{u"Wiegand-26", 10, 0}, {u"Wiegand-34", 10, 0}};
T_LIST_ITEM kChannels[] = {{u"XP7 / Канал 1", 13, 0}, {u"XP5 / Канал 2", 13, 0}, {u"XP3 / Канал 3", 13, 0}};
// The item index is the stored direction itself: 0 undefined, 1 entry, 2 exit. Reordering the
// texts would change the meaning of saved records.
const WCHAR* const kDirItems[] = {u"не определено", u"вход", u"выход"};
// Here the index is the stored value plus one: the record holds -1, 0 or 1 for items 0, 1 and 2.
const WCHAR* const kDoorItems[] = {u"не определен", u"не подключен", u"подключен"};

// The reads of a connection, in order, after the serial number.
const struct {
  // The query sent through Get.
  int Cmd;
  // Index of the pair in T_VALS_QX that takes the answer.
  int Slot;
} kReads[] = {
    {QX_GET_SW_VER, QX_V_SW_VER},
    {QX_GET_MODEL_NUM, QX_V_MODEL_NUM},
    {QX_GET_TIME, QX_V_TIME},
    {QX_GET_LOCK_W_TIME, QX_V_LOCK_W_TIME},
    {QX_GET_BATTERY_STATE, QX_V_BATTERY_STATE},
    {QX_GET_LOCK_MODE, QX_V_LOCK_MODE},
    {QX_GET_ANTI_PASS_BACK_MODE, QX_V_ANTI_PASS_BACK_MODE},
    {QX_GET_READER_FORMAT, QX_V_READER_FORMAT},
    {QX_GET_CONTROLLER_MODE, QX_V_CONTROLLER_MODE},
};
// The settings the page writes, in order.
const struct {
  int Slot;
  // Sent with a one-byte payload.
  int Set;
  // Reads the setting back after the write, to confirm it.
  int Get;
} kWrites[] = {
    {QX_V_LOCK_W_TIME, QX_SET_LOCK_W_TIME, QX_GET_LOCK_W_TIME},
    {QX_V_LOCK_MODE, QX_SET_LOCK_MODE, QX_GET_LOCK_MODE},
    {QX_V_ANTI_PASS_BACK_MODE, QX_SET_ANTI_PASS_BACK_MODE, QX_GET_ANTI_PASS_BACK_MODE},
    {QX_V_READER_FORMAT, QX_SET_READER_FORMAT, QX_GET_READER_FORMAT},
};

const WCHAR kExchangeErr[] =
    u"Ошибка обмена данными с устройством.\r\nПроверьте правильность параметров подключения.";
const WCHAR kPortErr[] =
    u"Ошибка открытия порта.\r\nПроверьте, что \r\nUSB-RS485 адаптер подключен к компьютеру \r\nи порт не открыт в "
    u"другой программе.";

template <class T>
LONG Len(const T* s) {
  LONG n = 0;
  while (s[n]) n++;
  return n;
}

// A view of the same memory, not a copy: a list row given this pointer works directly on the
// record's pair. It relies on both types having the same layout.
T_FIELD_VAL* Pair(T_DEV_VAL& v) { return reinterpret_cast<T_FIELD_VAL*>(&v); }

// A clock word as the controller sends it (most significant byte first) as seconds.
std::int64_t DevSecs(DWORD w) { return __builtin_bswap32(w); }

// The caller must pass a non-null record and the flag that fits its type, as the cast isn't
// checked.
T_QX_TT& TimeTable(T_DEV_DATA* p, bool udp) {
  return udp ? static_cast<T_DEV_DATA_QX_UDP*>(p)->DevData.TT : static_cast<T_DEV_DATA_QX_RS485*>(p)->DevData.TT;
}

// The controller's own serial port for the line's link: kept when it is the one open,
// else the open one is closed and the controller's opened.
bool OpenOwnPort(LONG port) {
  // One port object serves all line controllers, so opening the port of one record closes the port
  // another record used.
  cComPort& cp = QX_RS485_ConnDev.ComPort;
  char want[sizeof cp.PortPath];
  // Port 7 gives \\.\COM7, the form in which PortPath is compared below.
  std::snprintf(want, sizeof want, "\\\\.\\COM%d", static_cast<int>(port));
  if (port >= 0 && cp.Opened && std::strcmp(cp.PortPath, want) == 0) return true;
  // Also reached with a negative port number: the old port is closed before the error is shown.
  if (cp.Opened) cp.ClosePort();
  if (port < 0) {
    LOG_MSSG("QX page: the controller has no port");
  } else {
    LOG_MSSG("Opening Port: %i", static_cast<int>(port));
    if (cp.OpenPort(port, 38400, NOPARITY, ONESTOPBIT, 8)) return true;
  }
  char name[24];
  std::snprintf(name, sizeof name, "COM%d", static_cast<int>(port));
  // The message names the port only when there is one; a negative number leaves the hint empty.
  const std::u16string hint = port >= 0 ? Utf16FromUtf8(name) : std::u16string();
  MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, kPortErr, hint.c_str());
  return false;
}

}  // namespace

cDlg_HW_QX_RS485 Dlg_HW_QX_RS485;
cDlg_HW_QX_UDP Dlg_HW_QX_UDP;

BEGIN_MESSAGE_MAP(cDlg_HW_QX, cDlg_Form)
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_HW_PRM_CONNECT, OnBnClickedConnect)
ON_BN_CLICKED(IDC_HW_PRM_SAVE, OnBnClickedSave)
ON_BN_CLICKED(IDC_HW_PRM_REREAD, OnBnClickedReread)
ON_BN_CLICKED(IDC_HW_PRM_RESTART, OnBnClickedRestart)
ON_BN_CLICKED(IDC_HW_PRM_RESET, OnBnClickedReset)
ON_CONTROL(CBN_SELCHANGE, IDC_HW_PRM_DIR1, OnCbnSelchangeDir1)
ON_CONTROL(CBN_SELCHANGE, IDC_HW_PRM_DIR2, OnCbnSelchangeDir2)
ON_CBN_SELENDOK(IDC_HW_QX_DOOR_SENSOR, OnCbnSelendokDoorSensor)
ON_COMMAND(IDC_HW_QX_SENSOR_ON, OnDoorSensorOn)
ON_COMMAND(IDC_HW_QX_SENSOR_OFF, OnDoorSensorOff)
END_MESSAGE_MAP()

cDlg_HW_QX::cDlg_HW_QX(UINT idd, bool udp) : cDlg_Form(idd, nullptr), m_bUdp(udp) {
  // Headers and row order don't depend on a record, so they are set once here. The value rows get
  // their texts and data pointers in OnInitDialog.
  m_hdrInfo.SetHeader(u"Информация", 10);
  m_hdrSettings.SetHeader(u"Настройки", 9);
  // The index is the position in the list. A new visible row must go before the controller mode
  // row, and kShownRows must grow with it.
  m_rows[0] = &m_hdrInfo;
  m_rows[1] = &m_rowSwVer;
  m_rows[2] = &m_rowModel;
  m_rows[3] = &m_rowBattery;
  m_rows[4] = &m_rowTime;
  m_rows[5] = &m_hdrSettings;
  m_rows[6] = &m_rowLockTime;
  m_rows[7] = &m_rowLockMode;
  m_rows[8] = &m_rowAntiPassBack;
  m_rows[9] = &m_rowReaderFormat;
  m_rows[10] = &m_rowControllerMode;  // built, never shown
  // Shown by the Ethernet page only; OnInitDialog fills these rows and their list just for that
  // link.
  m_connRows[0] = &m_rowConnSN;
  m_connRows[1] = &m_rowConnBus;
  m_connRows[2] = &m_rowConnEthSN;
  m_connRows[3] = &m_rowConnEthIP;
  m_connRows[4] = &m_rowConnCh;
}

cDlg_HW_QX::~cDlg_HW_QX() = default;

// The first six controls exist in both dialogs. The others are bound by link type, because each
// dialog lacks the controls of the other.
void cDlg_HW_QX::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_HW_PRM_LIST, m_list);
  DDX_Control(pDX, IDC_HW_PRM_REREAD, m_bttnReread);
  DDX_Control(pDX, IDC_HW_PRM_SAVE, m_bttnSave);
  DDX_Control(pDX, IDC_HW_PRM_DIR1, m_cmbDir1);
  DDX_Control(pDX, IDC_HW_PRM_DIR2, m_cmbDir2);
  DDX_Control(pDX, IDC_HW_QX_DOOR_SENSOR, m_cmbDoorSensor);
  if (m_bUdp) {
    DDX_Control(pDX, IDC_HW_PRM_CONN_LIST, m_listConn);
    DDX_Control(pDX, IDC_HW_QX_CAPTION, m_caption);
  } else {
    DDX_Control(pDX, IDC_HW_QX_SN, m_edtSN);
    DDX_Control(pDX, IDC_HW_QX_BUS_ADDR, m_edtBusAddr);
  }
}

// Null without a record. Callers cast the result to a T_DEV_VAL array and index it by the QX_V_
// slots, so the block must remain a plain run of such pairs.
T_VALS_QX* cDlg_HW_QX::Vals() {
  if (!m_pDevData) return nullptr;
  return m_bUdp ? &static_cast<T_DEV_DATA_QX_UDP*>(m_pDevData)->DevData.Vals
                : &static_cast<T_DEV_DATA_QX_RS485*>(m_pDevData)->DevData.Vals;
}

// Doesn't check m_pDevData, so each caller has to. The reference lets the handlers write the
// record's field directly.
LONG& cDlg_HW_QX::DoorSensorUsed() {
  return m_bUdp ? static_cast<T_DEV_DATA_QX_UDP*>(m_pDevData)->DevData.DoorSensorUsed
                : static_cast<T_DEV_DATA_QX_RS485*>(m_pDevData)->DevData.DoorSensorUsed;
}

// Null for a slot without a numeric row; the choice slots are answered by ChoiceRowOf.
T_FIELD_NUM* cDlg_HW_QX::NumRowOf(int slot) {
  switch (slot) {
    case QX_V_SW_VER: return &m_rowSwVer;
    case QX_V_MODEL_NUM: return &m_rowModel;
    case QX_V_TIME: return &m_rowTime;
    case QX_V_LOCK_W_TIME: return &m_rowLockTime;
    default: return nullptr;
  }
}

// The counterpart of NumRowOf. Between them they cover the nine slots listed in kReads.
T_FIELD_CHOICE* cDlg_HW_QX::ChoiceRowOf(int slot) {
  switch (slot) {
    case QX_V_BATTERY_STATE: return &m_rowBattery;
    case QX_V_LOCK_MODE: return &m_rowLockMode;
    case QX_V_ANTI_PASS_BACK_MODE: return &m_rowAntiPassBack;
    case QX_V_READER_FORMAT: return &m_rowReaderFormat;
    case QX_V_CONTROLLER_MODE: return &m_rowControllerMode;
    default: return nullptr;
  }
}

BOOL cDlg_HW_QX::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  // Without a record each row gets a null pair. The rows and combos are still set up, and the
  // function returns before it touches the device.
  T_DEV_VAL* v = m_pDevData ? reinterpret_cast<T_DEV_VAL*>(Vals()) : nullptr;
  auto pair = [v](int slot) { return v ? Pair(v[slot]) : nullptr; };
  m_rowSwVer.Set(u"Версия ПО", 9, FIELD_VER, true, pair(QX_V_SW_VER));
  m_rowModel.Set(u"Модель", 6, FIELD_MODEL, true, pair(QX_V_MODEL_NUM));
  m_rowBattery.Set(u"Батарея", 7, true, pair(QX_V_BATTERY_STATE), kBattery, 3);
  m_rowTime.Set(u"Время", 5, FIELD_DATETIME, true, pair(QX_V_TIME));
  m_rowLockTime.Set(u"Время работы замка, m sec", 25, FIELD_TIME_MS, false, pair(QX_V_LOCK_W_TIME));
  m_rowLockMode.Set(u"Режим работы замка", 18, false, pair(QX_V_LOCK_MODE), kLockMode, 2);
  m_rowAntiPassBack.Set(u"Антипассбэк", 11, false, pair(QX_V_ANTI_PASS_BACK_MODE), kAntiPassBack, 2);
  m_rowReaderFormat.Set(u"формат сообщения", 16, false, pair(QX_V_READER_FORMAT), kReaderFormat, 2);
  m_rowControllerMode.Set(u"Режим работы контроллера", 24, true, pair(QX_V_CONTROLLER_MODE), nullptr, 0);
  m_list.Init(m_rows, kShownRows);
  if (m_bUdp) {
    // These rows point at the connection data of the record, not at the values read from the
    // controller, so ClearVals leaves them alone.
    T_VALS_QX_ETH_CONN* c = m_pDevData ? &static_cast<T_DEV_DATA_QX_UDP*>(m_pDevData)->DevData.Vals_QX_ETH_CONN : nullptr;
    m_rowConnSN.Set(u"Серийный номер", 14, FIELD_SN, true, c ? Pair(c->SN) : nullptr);
    m_rowConnBus.Set(u"Номер устройства на шине RS485", 30, FIELD_BUS_NUM, true, c ? Pair(c->I_DEV) : nullptr);
    m_rowConnEthSN.Set(u"Серийный номер конвертера", 25, FIELD_SN, true, c ? Pair(c->SN_ETH) : nullptr);
    m_rowConnEthIP.Set(u"IP-адрес конвертера", 19, FIELD_IP, true, c ? Pair(c->IP_ADDR) : nullptr);
    m_rowConnCh.Set(u"номер канала конвертера", 23, true, c ? Pair(c->I_CH) : nullptr, kChannels, 3);
    m_listConn.Init(m_connRows, 5);
  }
  for (cExComboBox* cmb : {&m_cmbDir1, &m_cmbDir2, &m_cmbDoorSensor}) cmb->m_bKeys = false;  // chosen, never typed
  for (const WCHAR* t : kDirItems) {
    m_cmbDir1.AddString(t);
    m_cmbDir2.AddString(t);
  }
  for (const WCHAR* t : kDoorItems) m_cmbDoorSensor.AddString(t);
  if (!m_bUdp) {
    m_edtSN.Init();
    m_edtBusAddr.Init();
  }
  PlaceControls();
  if (!m_pDevData) return TRUE;
  if (!m_bUdp) {
    const auto* d = static_cast<T_DEV_DATA_QX_RS485*>(m_pDevData);
    char b[16];
    std::snprintf(b, sizeof b, "%i", static_cast<int>(d->DevData.Vals_QX_RS485_CONN.iDev));
    m_edtBusAddr.SetWindowText(Utf16FromUtf8(b).c_str());
    // The serial number is stored most significant byte first and is swapped for display: a stored
    // word of 0x39300000 becomes 0x3039 and is shown as 12345.
    std::snprintf(b, sizeof b, "%u", __builtin_bswap32(m_pDevData->Data.SN));
    m_edtSN.SetWindowText(Utf16FromUtf8(b).c_str());
  }
  // The page is a global object, so the flag may be left over from an earlier showing. It is
  // cleared before the connect handler runs.
  m_bConnected = false;
  if (m_bUdp) {
    OnBnClickedConnect();
  } else {
    // The line dialog has no connect button, so the link is opened directly. Port opening and all
    // reads run inside dialog initialisation, hence the wait cursor.
    CWaitCursor wait;
    Connect();
  }
  m_list.UpdateVals();
  m_cmbDir1.SetCurSel(static_cast<int>(m_pDevData->Data.Reader_1));
  m_cmbDir2.SetCurSel(static_cast<int>(m_pDevData->Data.Reader_2));
  // Shifts the stored -1, 0 or 1 to item 0, 1 or 2; OnCbnSelendokDoorSensor shifts it back.
  m_cmbDoorSensor.SetCurSel(static_cast<int>(DoorSensorUsed() + 1));
  return TRUE;
}

// Stacks the rows common to both dialogs downwards and fits the page size to the result. A 0 in
// the second column marks a row with a single control.
void cDlg_HW_QX::PlaceControls() {
  const int g = Layout.DY_CNTRLS;
  const int rows[][2] = {{IDC_HW_PRM_DIR1_LBL, IDC_HW_PRM_DIR1},
                         {IDC_HW_PRM_DIR2_LBL, IDC_HW_PRM_DIR2},
                         {IDC_HW_QX_DOOR_LBL, IDC_HW_QX_DOOR_SENSOR},
                         {IDC_HW_PRM_LIST, 0},
                         {IDC_HW_PRM_REREAD, IDC_HW_PRM_SAVE}};
  // Stacking starts under the lowest control that belongs to one link only: the connection list
  // for Ethernet, the bus address field for RS485.
  const int prevBottom = ChildRect(this, m_bUdp ? static_cast<int>(IDC_HW_PRM_CONN_LIST) : static_cast<int>(IDC_HW_QX_BUS_ADDR)).bottom;
  CalcSize(0, hw_params::StackRows(this, rows, 5, prevBottom, 2 * g));
}

void cDlg_HW_QX::ClearVals() {
  T_VALS_QX* v = Vals();
  if (!v) return;
  // The serial number pair stays.
  T_DEV_VAL* s = reinterpret_cast<T_DEV_VAL*>(v);
  // Replaces whole pairs, so edits waiting in NewVal are dropped together with the read values.
  // The list isn't redrawn here; callers follow with UpdateVals.
  for (int i = QX_V_SW_VER; i < QX_NUM_VALS; i++) s[i] = T_DEV_VAL();
}

// Only the low byte goes to the bus: a stored 0x105 would address device 5. Needs a record.
BYTE cDlg_HW_QX::BusAddr() {
  if (m_bUdp) return static_cast<BYTE>(static_cast<T_DEV_DATA_QX_UDP*>(m_pDevData)->DevData.Vals_QX_ETH_CONN.I_DEV.Val);
  return static_cast<BYTE>(static_cast<T_DEV_DATA_QX_RS485*>(m_pDevData)->DevData.Vals_QX_RS485_CONN.iDev);
}

namespace {
// The converter channel of a record; null for a channel number out of range.
_QX_UDP_DEV* Channel(T_DEV_DATA* p) {
  // The number is unsigned, so a stored -1 turns into a huge value and fails the range check as
  // well.
  const DWORD ch = static_cast<T_DEV_DATA_QX_UDP*>(p)->DevData.Vals_QX_ETH_CONN.I_CH.Val;
  return ch < static_cast<DWORD>(NUM_OF_ETH_CH) ? &ETH_UDP_Dev.arr_QX_UDP_Devs[ch] : nullptr;
}
}  // namespace

// Must succeed before any Get, Data or TimeTableOn. For Ethernet the lock is built in the caller's
// optional, so it lasts until the caller resets it or returns. For RS485 no lock is taken and the
// optional stays empty; the result is that of opening the port.
bool cDlg_HW_QX::PrepareLink(std::optional<cDevLock>& lock, DWORD lockOp) {
  if (!m_bUdp) return OpenOwnPort(static_cast<T_DEV_DATA_QX_RS485*>(m_pDevData)->DevData.Vals_QX_RS485_CONN.Port);
  lock.emplace(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_QX_UDP, lockOp);
  // Only state 1 counts as holding the device. The caller then stops, while its optional still
  // destroys the lock object.
  if (lock->State != 1) return false;
  const T_VALS_QX_ETH_CONN& c = static_cast<T_DEV_DATA_QX_UDP*>(m_pDevData)->DevData.Vals_QX_ETH_CONN;
  // Each converter channel has its own port, counted up from ETH_QX_CH_PORT: channel 2 uses the
  // base plus 2. The address is set on every call, since the channel objects are shared by all
  // records.
  if (_QX_UDP_DEV* ch = Channel(m_pDevData))
    ch->SetDstAddr(c.IP_ADDR.Val, ETH_QX_CH_PORT + static_cast<int>(c.I_CH.Val));
  else
    LOG_MSSG("Err. QX channel: %u", c.I_CH.Val);  // every exchange then fails
  return true;
}

// Returns the answer, or -1 on failure. A channel out of range also gives -1, so callers have one
// failure value to test.
LONG cDlg_HW_QX::Get(int cmd) {
  if (!m_bUdp) return QX_RS485_ConnDev.Cmmnd(cmd, BusAddr());
  _QX_UDP_DEV* ch = Channel(m_pDevData);
  return ch ? ch->Cmmnd(cmd, BusAddr()) : -1;
}

// Like Get, but with a payload; a null pointer and length 0 send a bare command.
LONG cDlg_HW_QX::Data(int cmd, const BYTE* pPayload, int len) {
  if (!m_bUdp) return QX_RS485_ConnDev.CmmndData(cmd, BusAddr(), pPayload, len);
  _QX_UDP_DEV* ch = Channel(m_pDevData);
  return ch ? ch->CmmndData(cmd, BusAddr(), pPayload, len) : -1;
}

void cDlg_HW_QX::TimeTableOn() {
  if (!m_bUdp) {
    QX_RS485_ConnDev.TimeTableOn(BusAddr());
  } else if (_QX_UDP_DEV* ch = Channel(m_pDevData)) {
    ch->TimeTableOn(BusAddr());
  }
}

// Needs a record and a link prepared by PrepareLink. One failed query makes the result false but
// doesn't stop the others, so the page shows whatever could be read.
bool cDlg_HW_QX::ReadParams() {
  LOG_MSSG("________ Getting params");
  // Cleared and redrawn before the first exchange, so old values aren't on screen while the
  // queries run.
  ClearVals();
  m_list.UpdateVals();
  bool result = true;
  // The number only shows that the controller answers.
  if (Get(QX_GET_SN) == -1) result = false;
  T_DEV_VAL* v = reinterpret_cast<T_DEV_VAL*>(Vals());
  for (const auto& e : kReads) {
    // A failed Get returns -1, which the cast turns into the word the next line compares with
    // DEV_VAL_NONE.
    v[e.Slot].Val = static_cast<DWORD>(Get(e.Cmd));
    if (v[e.Slot].Val == DEV_VAL_NONE) result = false;
  }
  // The clock: only a time that was read is compared (an unread one would be set in vain),
  // and as seconds, not as the words stored in the controller's byte order.
  T_DEV_VAL& time = v[QX_V_TIME];
  if (time.Val != DEV_VAL_NONE) {
    // Gives back the same word when the clock needs no change; a different word is the time to
    // set.
    const DWORD t = CheckDevTime(time.Val);
    if (t != time.Val) {
      // Starts one past the tolerance, so a failed write or a failed read back ends in the error
      // below without a separate test.
      std::int64_t d = 6;
      if (Data(QX_SET_TIME, reinterpret_cast<const BYTE*>(&t), 4) != -1) {
        time.Val = static_cast<DWORD>(Get(QX_GET_TIME));
        // The difference is taken in signed 64 bits, so a clock behind the set time doesn't wrap.
        // A clock 3 seconds off either way gives 3 and passes.
        if (time.Val != DEV_VAL_NONE) d = std::llabs(DevSecs(time.Val) - DevSecs(t));
      }
      if (d > kClockTolS) {
        result = false;
        MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка установки времени", u"");
      }
    }
  }
  // Sent only while the record's time table state is 0. It has no effect on the result of the
  // read.
  if (TimeTable(m_pDevData, m_bUdp).State == 0) TimeTableOn();
  m_list.UpdateVals();
  return result;
}

void cDlg_HW_QX::Connect() {
  if (!m_pDevData) return;
  CWnd* bttn = m_bUdp ? GetDlgItem(IDC_HW_PRM_CONNECT) : nullptr;
  // Disabled for the length of the exchange and enabled again at the end, whether or not the link
  // was obtained.
  if (bttn) bttn->EnableWindow(FALSE);
  std::optional<cDevLock> lock;
  if (PrepareLink(lock, LT_PARAMS)) {
    // A failed read is reported but still counts as connected, so the values that did arrive stay
    // on the page.
    if (!ReadParams()) MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kExchangeErr, u"");
    SetDlgItemTextW(IDC_HW_PRM_CONNECT, u"Отключиться от устройства");
    m_bConnected = true;
  } else if (!m_bUdp) {
    // A refused port: nothing was asked, nothing stale is shown.
    ClearVals();
    m_list.UpdateVals();
    m_bConnected = true;
  }
  if (bttn) bttn->EnableWindow(TRUE);
}

void cDlg_HW_QX::Disconnect() {
  hw_params::Disconnect(*this, [this] { ClearVals(); });
}

void cDlg_HW_QX::OnBnClickedConnect() { hw_params::ToggleConnect(*this); }

void cDlg_HW_QX::OnBnClickedReread() { hw_params::Reconnect(*this); }

void cDlg_HW_QX::OnBnClickedSave() {
  if (!m_pDevData) return;
  T_DEV_VAL* v = reinterpret_cast<T_DEV_VAL*>(Vals());
  // NewVal equal to DEV_VAL_NONE means the setting has no waiting edit. With nothing to write, the
  // port or lock isn't touched at all.
  if (std::none_of(std::begin(kWrites), std::end(kWrites),
                   [v](const auto& e) { return v[e.Slot].NewVal != DEV_VAL_NONE; })) {
    MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Настройки не изменялись.\r\nНет необходимости их сохранять. ", u"");
    return;
  }
  std::optional<cBusyBar> busy;
  if (m_bUdp) busy.emplace(this, cBusyBar::Centred);
  std::optional<cDevLock> lock;
  if (!PrepareLink(lock, LT_PARAMS)) return;
  for (const auto& e : kWrites) {
    T_DEV_VAL& s = v[e.Slot];
    if (s.NewVal == DEV_VAL_NONE) continue;
    // One byte with its length: 0xFF (a lock time of 25 500 ms) is a value like any other.
    const BYTE b = static_cast<BYTE>(s.NewVal & 0xFF);
    // After a failed write NewVal is kept, so the edit stays waiting and the next save tries it
    // again. The remaining settings are still written.
    if (Data(e.Set, &b, 1) == -1) continue;
    ::Sleep(m_bUdp ? kEthWriteWaitMs : kLineWriteWaitMs);
    LONG r = Get(e.Get);
    // The -1 of a failure must escape the mask: -1 & 0xFF is 255, which would pass for a real
    // setting.
    if (r != -1) r &= 0xFF;
    s.Val = static_cast<DWORD>(r);
    // An edit is finished only when the controller reports it back. With NewVal 20, an answer of
    // 20 clears it; an answer of 15 is stored in Val and 20 stays waiting.
    if (s.Val == s.NewVal) s.NewVal = DEV_VAL_NONE;
  }
  m_list.UpdateVals();
}

void cDlg_HW_QX::OnBnClickedRestart() { CommandAndReread(QX_RESTART, LT_RESTART, true); }

void cDlg_HW_QX::OnBnClickedReset() { CommandAndReread(QX_RESET_PARAMS, LT_RESET, false); }

// Sends the command, waits for the controller to come back and reads everything again. Ethernet
// only. anyStatusFails picks the test: a status of 2 is an error for a restart, while a reset goes
// on and fails only on -1.
void cDlg_HW_QX::CommandAndReread(int cmd, DWORD lockOp, bool anyStatusFails) {
  if (!m_bUdp || !m_pDevData) return;
  cBusyBar busy(this, cBusyBar::Centred);
  std::optional<cDevLock> lock;
  if (!PrepareLink(lock, lockOp)) return;
  const LONG status = Data(cmd, nullptr, 0);
  if (anyStatusFails ? status != 0 : status == -1) {
    // Released before the message box, which would otherwise keep the device locked until the user
    // closes it.
    lock.reset();
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка обмена данными с устройством", u"");
    return;
  }
  ::Sleep(kRestartWaitMs);
  // The lock and channel address from PrepareLink are still in force, so the wait and this read
  // belong to the same session as the command.
  ReadParams();
}

// The two directions are combined as bits: entry 1 and exit 2 give 3, two entries give 1. All
// three combos are repainted because their warning colour depends on both readers.
void cDlg_HW_QX::DirChanged() {
  m_pDevData->Data.PassType = m_pDevData->Data.Reader_1 | m_pDevData->Data.Reader_2;
  m_cmbDir1.Invalidate();
  m_cmbDir2.Invalidate();
  m_cmbDoorSensor.Invalidate();
}

void cDlg_HW_QX::OnCbnSelchangeDir1() {
  if (!m_pDevData) return;
  // No selection comes back as a negative index and is stored as 0, undefined.
  m_pDevData->Data.Reader_1 = static_cast<DWORD>(std::max(0, m_cmbDir1.GetCurSel()));
  DirChanged();
}

void cDlg_HW_QX::OnCbnSelchangeDir2() {
  if (!m_pDevData) return;
  m_pDevData->Data.Reader_2 = static_cast<DWORD>(std::max(0, m_cmbDir2.GetCurSel()));
  DirChanged();
}

void cDlg_HW_QX::OnCbnSelendokDoorSensor() {
  if (!m_pDevData) return;
  const int sel = m_cmbDoorSensor.GetCurSel();
  // Item 2 is stored as 1, item 1 as 0, and both item 0 and no selection as -1.
  DoorSensorUsed() = sel < 0 ? -1 : sel - 1;
  m_cmbDoorSensor.Invalidate();
}

void cDlg_HW_QX::OnDoorSensorOn() {
  // The same value the combo stores for its item 2.
  if (m_pDevData) DoorSensorUsed() = 1;
}

void cDlg_HW_QX::OnDoorSensorOff() {
  // The same value the combo stores for its item 1.
  if (m_pDevData) DoorSensorUsed() = 0;
}

HBRUSH cDlg_HW_QX::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  if (!m_bUdp || !m_pDevData || !wnd) return cDlg_Form::OnCtlColor(dc, wnd, kind);
  // The edit field of a combo reports itself or its combo.
  cExComboBox* const combos[] = {&m_cmbDir1, &m_cmbDir2, &m_cmbDoorSensor};
  CWnd* parent = wnd->GetParent();
  for (cExComboBox* cmb : combos) {
    // Accepts the combo window itself or a direct child of it, so the text is coloured whichever
    // of the two sends the message.
    if (wnd->m_hWnd != cmb->m_hWnd && !(parent && parent->m_hWnd == cmb->m_hWnd)) continue;
    // Warns when this combo is undefined or when both readers have the same direction. Two readers
    // set to entry therefore colour all three combos, the door sensor included.
    const bool warn = cmb->GetCurSel() <= 0 || m_pDevData->Data.Reader_1 == m_pDevData->Data.Reader_2;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, warn ? Layout.clr_Warning : Layout.clr_Ok_txt);
    return Layout.hBr_White;
  }
  return cDlg_Form::OnCtlColor(dc, wnd, kind);
}
