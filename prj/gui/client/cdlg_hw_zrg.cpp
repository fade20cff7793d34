// The ZRG parameter page (see cdlg_hw_zrg.h).
#include "prj/gui/client/cdlg_hw_zrg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/base/clock.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/client/busy_bar.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/hw/inc/dev.h"
#include "prj/hw/inc/dev_time.h"
#include "prj/hw/inc/zrg_udp_dev.h"

static_assert(sizeof(T_VALS_ZRG) == NUM_OF_ZRG_VALS * sizeof(T_DEV_VAL) && NUM_OF_ZRG_VALS == 13);

namespace {

constexpr DWORD kBttn = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kHidden = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kList = LBS_OWNERDRAWVARIABLE | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_NOSEL | WS_VISIBLE;
constexpr DWORD kCombo = CBS_DROPDOWN | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL;
const DLGTEMPLATE_T kZrgDlg{
    IDD_DLG_HW_ZRG, 0, 0, 315, 168, WS_CHILD | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Button", IDC_HW_PRM_RESTART, "Restart", 222, 13, 51, 14, kHidden, 0},
     {"Button", IDC_HW_PRM_RESET, "Reset", 226, 31, 45, 14, kHidden, 0},
     {"Button", IDC_HW_PRM_CONNECT, "Подключиться к устройству", 233, 45, 70, 14, kHidden, 0},
     {"ListBox", IDC_HW_PRM_LIST, "", 8, 64, 297, 78, kList, 0},
     {"ListBox", IDC_HW_PRM_CONN_LIST, "", 5, 15, 213, 9, kList, 0},
     {"Static", IDC_HW_PRM_DIR1_LBL, "Направление 1|Считыватель 1", 8, 32, 113, 9, SS_LEFT | WS_VISIBLE, 0},
     {"ComboBox", IDC_HW_PRM_DIR1, "", 129, 30, 89, 30, kCombo, 0},
     {"Static", IDC_HW_PRM_DIR2_LBL, "Направление 2|Считыватель 2", 8, 45, 114, 9, SS_LEFT | WS_VISIBLE, 0},
     {"ComboBox", IDC_HW_PRM_DIR2, "", 129, 43, 89, 30, kCombo, 0},
     {"Static", IDC_HW_PRM_CAPTION, "контроллер турникета ZRG", 8, 4, 144, 8, SS_LEFT | WS_VISIBLE, 0},
     {"Button", IDC_HW_PRM_SAVE, "Запомнить параметры", 214, 146, 92, 15, kBttn, 0},
     {"Button", IDC_HW_PRM_REREAD, "Перечитать параметры", 114, 146, 97, 15, kBttn, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kZrgDlg); }
} kTemplates;

constexpr DWORD kWriteWaitMs = 1000;
constexpr DWORD kRestartWaitMs = 8000;
constexpr LONG kClockTolS = 5;

// Slot indexes of T_VALS_ZRG.
enum : int {
  V_SW_VER, V_MODEL_NUM, V_TIME, V_BATTERY, V_FILE_SYS, V_STORAGE, V_READER_FORMAT, V_INDICATOR, V_PASS_TIMEOUT,
  V_PASS_TIMEOUT_USER, V_ALARM_TIMEOUT, V_PASS_MODE_IN, V_PASS_MODE_OUT,
};

T_LIST_ITEM kBattery[] = {{u"не определено", 13, 0}, {u"батарея исправна", 16, 0}, {u"низкий уровень заряда", 21, 0}};
T_LIST_ITEM kErrState[] = {{u"нет ошибок", 10, 0}, {u"Ошибка записи данных", 20, 0}};
T_LIST_ITEM kStorageState[] = {{u"нет ошибок", 10, 0}, {u"Ошибка записи данных", 20, 0}};
T_LIST_ITEM kReaderFormat[] = {{u"Wiegand-26", 10, 0}, {u"Wiegand-34", 10, 0}};
T_LIST_ITEM kIndicator[] = {{u"не определен", 12, 0},
                            {u"панель индикации турникета серии ORVA", 37, 0},
                            {u"панель индикации турникета серии ORVE", 37, 0}};
const WCHAR* const kDirItems[] = {u"не определено", u"вход", u"выход"};

// The parameters read after the serial number, in order (the error byte follows them).
const struct {
  int Cmd;
  int Slot;
} kReadList[] = {
    {ZRG_GET_SW_VER, V_SW_VER},           {ZRG_GET_MODEL_NUM, V_MODEL_NUM},
    {ZRG_GET_TIME, V_TIME},               {ZRG_GET_BATTERY_STATE, V_BATTERY},
    {ZRG_GET_READER_FORMAT, V_READER_FORMAT}, {ZRG_GET_INDICATOR_TYPE, V_INDICATOR},
    {ZRG_GET_PASS_TIMEOUT, V_PASS_TIMEOUT}, {ZRG_GET_PASS_TIMEOUT_USER, V_PASS_TIMEOUT_USER},
    {ZRG_GET_ADD_ZONE_ALARM_TIMEOUT, V_ALARM_TIMEOUT},
};

// The settings written by the save button, in order.
const struct {
  int Slot;
  int Set;
  int Get;
} kWriteList[] = {
    {V_PASS_TIMEOUT, ZRG_SET_PASS_TIMEOUT, ZRG_GET_PASS_TIMEOUT},
    {V_PASS_TIMEOUT_USER, ZRG_SET_PASS_TIMEOUT_USER, ZRG_GET_PASS_TIMEOUT_USER},
    {V_ALARM_TIMEOUT, ZRG_SET_ADD_ZONE_ALARM_TIMEOUT, ZRG_GET_ADD_ZONE_ALARM_TIMEOUT},
    {V_READER_FORMAT, ZRG_SET_READER_FORMAT, ZRG_GET_READER_FORMAT},
    {V_INDICATOR, ZRG_SET_INDICATOR_TYPE, ZRG_GET_INDICATOR_TYPE},
};

template <class T>
LONG Len(const T* s) {
  LONG n = 0;
  while (s[n]) n++;
  return n;
}

T_FIELD_VAL* Pair(T_DEV_VAL& v) { return reinterpret_cast<T_FIELD_VAL*>(&v); }

RECT ChildRect(CWnd* parent, int id) {
  RECT rc{};
  if (CWnd* w = parent->GetDlgItem(id)) {
    w->GetWindowRect(&rc);
    parent->ScreenToClient(&rc);
  }
  return rc;
}

// A word as the device sends it (most significant byte first) as seconds.
LONG DevSecs(DWORD w) { return static_cast<LONG>(__builtin_bswap32(w)); }

}  // namespace

cDlg_HW_ZRG Dlg_HW_ZRG;
DWORD ZRG_CurIP = 0, ZRG_CurSN = DEV_VAL_NONE;
int ZRG_CurPort = DEV_CMMND_PORT;

BEGIN_MESSAGE_MAP(cDlg_HW_ZRG, cDlg_Form)
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_HW_PRM_CONNECT, OnBnClickedConnect)
ON_BN_CLICKED(IDC_HW_PRM_SAVE, OnBnClickedSave)
ON_BN_CLICKED(IDC_HW_PRM_REREAD, OnBnClickedReread)
ON_BN_CLICKED(IDC_HW_PRM_RESTART, OnBnClickedRestart)
ON_BN_CLICKED(IDC_HW_PRM_RESET, OnBnClickedReset)
ON_CONTROL(CBN_SELCHANGE, IDC_HW_PRM_DIR1, OnCbnSelchangeDir1)
ON_CONTROL(CBN_SELCHANGE, IDC_HW_PRM_DIR2, OnCbnSelchangeDir2)
END_MESSAGE_MAP()

cDlg_HW_ZRG::cDlg_HW_ZRG()
    : cDlg_Form(IDD_DLG_HW_ZRG, nullptr),
      m_hdrInfo(u"Информация об устройстве", 24),
      m_hdrSettings(u"Настройки устройства", 20),
      m_rowSwVer(u"Версия ПО", 9, FIELD_VER, true, nullptr),
      m_rowModel(u"Модель", 6, FIELD_MODEL, true, nullptr),
      m_rowTime(u"Время", 5, FIELD_DATETIME, true, nullptr),
      m_rowPassTimeout(u"время ожидания совершения прохода, m sec", 40, FIELD_TIME_MS, false, nullptr),
      m_rowPassTimeoutUser(u"время ожидания совершения прохода идентификатора с типом \"пользовательский\"", 75,
                           FIELD_TIME_MS, false, nullptr),
      m_rowAlarmTimeout(u"время подачи сигнала \"Несанкционированный проход\", m sec", 56, FIELD_TIME_MS, false,
                        nullptr),
      m_rowBattery(u"Батарея", 7, true, nullptr, kBattery, 3),
      m_rowFileSys(u"Файловая система", 16, true, nullptr, kErrState, 2),
      m_rowStorage(u"Подсистема хранения параметров", 30, true, nullptr, kStorageState, 2),
      m_rowReaderFormat(u"формат сообщения", 16, false, nullptr, kReaderFormat, 2),
      m_rowIndicator(u"тип панели индикации", 20, false, nullptr, kIndicator, 3) {}

cDlg_HW_ZRG::~cDlg_HW_ZRG() = default;

void cDlg_HW_ZRG::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_HW_PRM_LIST, m_list);
  DDX_Control(pDX, IDC_HW_PRM_CONN_LIST, m_listConn);
  DDX_Control(pDX, IDC_HW_PRM_DIR1, m_cmbDir1);
  DDX_Control(pDX, IDC_HW_PRM_DIR2, m_cmbDir2);
  DDX_Control(pDX, IDC_HW_PRM_REREAD, m_bttnReread);
  DDX_Control(pDX, IDC_HW_PRM_SAVE, m_bttnSave);
  DDX_Control(pDX, IDC_HW_PRM_CAPTION, m_caption);
}

T_DEV_VAL* cDlg_HW_ZRG::Slots() { return reinterpret_cast<T_DEV_VAL*>(&m_pDevData->DevData.Vals); }

BOOL cDlg_HW_ZRG::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  T_DEV_VAL* v = Slots();
  m_rowSwVer.pVal = Pair(v[V_SW_VER]);
  m_rowModel.pVal = Pair(v[V_MODEL_NUM]);
  m_rowTime.pVal = Pair(v[V_TIME]);
  m_rowBattery.pVal = Pair(v[V_BATTERY]);
  m_rowFileSys.pVal = Pair(v[V_FILE_SYS]);
  m_rowStorage.pVal = Pair(v[V_STORAGE]);
  m_rowReaderFormat.pVal = Pair(v[V_READER_FORMAT]);
  m_rowIndicator.pVal = Pair(v[V_INDICATOR]);
  m_rowPassTimeout.pVal = Pair(v[V_PASS_TIMEOUT]);
  m_rowPassTimeoutUser.pVal = Pair(v[V_PASS_TIMEOUT_USER]);
  m_rowAlarmTimeout.pVal = Pair(v[V_ALARM_TIMEOUT]);
  T_FIELD_HEAD* rows[NUM_OF_ZRG_ROWS] = {&m_hdrInfo,        &m_rowSwVer,       &m_rowModel,        &m_rowTime,
                                         &m_rowBattery,     &m_rowFileSys,     &m_rowStorage,      &m_hdrSettings,
                                         &m_rowReaderFormat, &m_rowIndicator,  &m_rowPassTimeout,  &m_rowPassTimeoutUser,
                                         &m_rowAlarmTimeout};
  std::memcpy(m_rows, rows, sizeof m_rows);
  m_list.Init(m_rows, NUM_OF_ZRG_ROWS);
  T_VALS_CONN& c = m_pDevData->DevData.Vals_ZRG_CONN;
  m_rowConnSN.Set(u"Серийный номер", 14, FIELD_SN, true, Pair(c.SN));
  m_rowConnIP.Set(u"IP-адрес устройства", 19, FIELD_IP, true, Pair(c.IP_ADDR));
  m_connRows[0] = &m_rowConnSN;
  m_connRows[1] = &m_rowConnIP;
  m_listConn.Init(m_connRows, 2);
  for (cExComboBox* cmb : {&m_cmbDir1, &m_cmbDir2}) {
    cmb->m_bKeys = false;  // a direction is chosen, never typed
    for (const WCHAR* t : kDirItems) cmb->AddString(t);
  }
  PlaceControls();
  ZRG_CurIP = c.IP_ADDR.Val;
  ZRG_CurPort = DEV_CMMND_PORT;
  ZRG_CurSN = c.SN.Val;
  m_bConnected = false;
  OnBnClickedConnect();
  m_cmbDir1.SetCurSel(static_cast<int>(m_pDevData->Data.Reader_1));
  m_cmbDir2.SetCurSel(static_cast<int>(m_pDevData->Data.Reader_2));
  return TRUE;
}

void cDlg_HW_ZRG::PlaceControls() {
  const int g = Layout.DY_CNTRLS;
  const int rowsOfCtrls[][2] = {{IDC_HW_PRM_DIR1_LBL, IDC_HW_PRM_DIR1},
                                {IDC_HW_PRM_DIR2_LBL, IDC_HW_PRM_DIR2},
                                {IDC_HW_PRM_LIST, 0},
                                {IDC_HW_PRM_REREAD, IDC_HW_PRM_SAVE}};
  int prevBottom = ChildRect(this, IDC_HW_PRM_CONN_LIST).bottom;
  int gap = 3 * g, dy = 0;
  for (const auto& row : rowsOfCtrls) {
    int top = 1 << 30, bottom = 0;
    for (int id : row)
      if (id) {
        const RECT r = ChildRect(this, id);
        top = std::min<int>(top, r.top);
        bottom = std::max<int>(bottom, r.bottom);
      }
    dy = prevBottom + gap - top;
    for (int id : row)
      if (id) {
        const RECT r = ChildRect(this, id);
        GetDlgItem(id)->MoveWindow(r.left, r.top + dy, r.right - r.left, r.bottom - r.top);
      }
    prevBottom = bottom + dy;
    gap = g;
  }
  CalcSize(0, dy);
}

void cDlg_HW_ZRG::OnDestroy() { Default(); }

void cDlg_HW_ZRG::ClearVals() {
  T_DEV_VAL* v = Slots();
  for (int i = 0; i < NUM_OF_ZRG_VALS; i++) v[i] = T_DEV_VAL();
}

bool cDlg_HW_ZRG::ReadParams() {
  ClearVals();
  m_list.UpdateVals();
  bool result = true;
  const DWORD recSN = m_pDevData->DevData.Vals_ZRG_CONN.SN.Val;
  const LONG s = ZRG_UDP_Dev.Cmmnd(ZRG_GET_SN, recSN, ZRG_PAYLOAD_NONE);
  if (s == -1) {
    // The later commands keep the record's number: -1 would address no controller.
    result = false;
  } else {
    ZRG_CurSN = static_cast<DWORD>(s);
    if (ZRG_CurSN != recSN)
      DbgAssertFailed(__FILE__, __LINE__, "ReadParams", "SN == m_pDevData->DevData.Vals_ZRG_CONN.SN.Val", DBG_MODE_WARN);
  }
  T_DEV_VAL* v = Slots();
  for (const auto& e : kReadList) {
    v[e.Slot] = T_DEV_VAL();
    v[e.Slot].Val = static_cast<DWORD>(ZRG_UDP_Dev.Cmmnd(e.Cmd, ZRG_CurSN, ZRG_PAYLOAD_NONE));
  }
  const LONG err = ZRG_UDP_Dev.Cmmnd(ZRG_GET_ERR_BYTE, ZRG_CurSN, ZRG_PAYLOAD_NONE);
  v[V_FILE_SYS].Val = err == -1 ? DEV_VAL_NONE : ((err & 8) ? 1 : 0);
  v[V_STORAGE].Val = err == -1 ? DEV_VAL_NONE : ((err & 4) ? 1 : 0);
  // The clock: only a time that was read is compared (an unread one would be "set" in vain).
  T_DEV_VAL& time = v[V_TIME];
  if (time.Val != DEV_VAL_NONE) {
    const DWORD t = CheckDevTime(time.Val);
    if (t != time.Val) {
      LONG d = 6;
      if (ZRG_UDP_Dev.CmmndData(ZRG_SET_TIME, ZRG_CurSN, &t, 4) != -1) {
        time.Val = static_cast<DWORD>(ZRG_UDP_Dev.Cmmnd(ZRG_GET_TIME, ZRG_CurSN, ZRG_PAYLOAD_NONE));
        d = std::labs(DevSecs(time.Val) - DevSecs(t));
      }
      if (d > kClockTolS) {
        result = false;
        MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка установки времени", u"");
      }
    }
  }
  m_list.UpdateVals();
  return result;
}

void cDlg_HW_ZRG::Connect() {
  cDevLock lock(_ZRG_UDP_DEV::hDevMtx, DEV_TYPE_ZRG_UDP, LT_PARAMS);
  if (lock.State != 1) return;
  ZRG_UDP_Dev.SetDstAddr(ZRG_CurIP, ZRG_CurPort);
  if (!ReadParams())
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR,
           u"Ошибка обмена данными с устройством.\r\nПроверьте правильность параметров подключения.", u"");
  SetDlgItemTextW(IDC_HW_PRM_CONNECT, u"Отключиться от устройства");
  if (CWnd* b = GetDlgItem(IDC_HW_PRM_CONNECT)) b->EnableWindow(TRUE);
  m_bConnected = true;
}

void cDlg_HW_ZRG::Disconnect() {
  if (!m_bConnected) return;
  ClearVals();
  m_list.UpdateVals();
  SetDlgItemTextW(IDC_HW_PRM_CONNECT, u"Подключиться к устройству");
  m_bConnected = false;
}

void cDlg_HW_ZRG::OnBnClickedConnect() {
  cBusyBar busy(this, cBusyBar::Centred);
  if (m_bConnected)
    Disconnect();
  else
    Connect();
}

void cDlg_HW_ZRG::OnBnClickedReread() {
  cBusyBar busy(this, cBusyBar::Centred);
  if (m_bConnected) Disconnect();
  Connect();
}

void cDlg_HW_ZRG::OnBnClickedSave() {
  T_DEV_VAL* v = Slots();
  int n = 0;
  for (const auto& e : kWriteList)
    if (v[e.Slot].Def != DEV_VAL_NONE) n++;
  if (n == 0) {
    MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Настройки не изменялись.\r\nНет необходимости их сохранять. ", u"");
    return;
  }
  cBusyBar busy(this, cBusyBar::Centred);
  cDevLock lock(_ZRG_UDP_DEV::hDevMtx, DEV_TYPE_ZRG_UDP, LT_PARAMS);
  if (lock.State != 1) return;
  ZRG_UDP_Dev.SetDstAddr(ZRG_CurIP, ZRG_CurPort);
  for (const auto& e : kWriteList) {
    T_DEV_VAL& s = v[e.Slot];
    if (s.Def == DEV_VAL_NONE) continue;
    const BYTE b = static_cast<BYTE>(s.Def & 0xFF);
    // A single 0xFF byte goes out as a command without payload: 25 500 ms is not sent and
    // stays pending rather than reaching the controller as something else.
    if (b == 0xFF) {
      LOG_MSSG("ZRG. %u: the value 255 is not sent", e.Slot);
      continue;
    }
    if (ZRG_UDP_Dev.CmmndData(e.Set, ZRG_CurSN, &b, 1) != 0) continue;
    ::Sleep(kWriteWaitMs);
    LONG r = ZRG_UDP_Dev.Cmmnd(e.Get, ZRG_CurSN, ZRG_PAYLOAD_NONE);
    if (r != -1) r &= 0xFF;
    s.Val = static_cast<DWORD>(r);
    if (s.Val == s.Def) s.Def = DEV_VAL_NONE;
  }
  m_list.UpdateVals();
}

void cDlg_HW_ZRG::OnBnClickedRestart() {
  cBusyBar busy(this, cBusyBar::Centred);
  cDevLock lock(_ZRG_UDP_DEV::hDevMtx, DEV_TYPE_ZRG_UDP, LT_RESTART);
  if (lock.State != 1) return;
  ZRG_UDP_Dev.SetDstAddr(ZRG_CurIP, ZRG_CurPort);
  if (ZRG_UDP_Dev.CmmndData(ZRG_RESTART, ZRG_CurSN, nullptr, 0) != 0) {
    lock.Unlock();
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка при выполнении команды", u"");
    return;
  }
  ::Sleep(kRestartWaitMs);
  ReadParams();
}

void cDlg_HW_ZRG::OnBnClickedReset() {
  if (MsgBoxYesNo(TXT_ATTENTION,
                  u"При установке заводских параметров IP-адрес устройства будет перезаписан и связь с устройством "
                  u"может быть потеряна.",
                  u"Вы действительно хотите установить заводские настройки?", u"Отмена", u"Установить") != IDOK)
    return;
  cBusyBar busy(this, cBusyBar::Centred);
  cDevLock lock(_ZRG_UDP_DEV::hDevMtx, DEV_TYPE_ZRG_UDP, LT_RESET);
  if (lock.State != 1) return;
  ZRG_UDP_Dev.SetDstAddr(ZRG_CurIP, ZRG_CurPort);
  if (ZRG_UDP_Dev.CmmndData(ZRG_RESET_PARAMS, ZRG_CurSN, nullptr, 0) == -1) {
    lock.Unlock();
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка при выполнении команды", u"");
    return;
  }
  ::Sleep(kRestartWaitMs);
  ReadParams();
}

void cDlg_HW_ZRG::OnCbnSelchangeDir1() {
  m_pDevData->Data.Reader_1 = static_cast<DWORD>(std::max(0, m_cmbDir1.GetCurSel()));
  m_pDevData->Data.PassType = m_pDevData->Data.Reader_1 | m_pDevData->Data.Reader_2;
  m_cmbDir1.Invalidate();
  m_cmbDir2.Invalidate();
}

void cDlg_HW_ZRG::OnCbnSelchangeDir2() {
  m_pDevData->Data.Reader_2 = static_cast<DWORD>(std::max(0, m_cmbDir2.GetCurSel()));
  m_pDevData->Data.PassType = m_pDevData->Data.Reader_1 | m_pDevData->Data.Reader_2;
  m_cmbDir1.Invalidate();
  m_cmbDir2.Invalidate();
}

HBRUSH cDlg_HW_ZRG::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  CWnd* parent = wnd ? wnd->GetParent() : nullptr;
  const int pid = parent ? parent->GetDlgCtrlID() : 0;
  const bool dir = id == IDC_HW_PRM_DIR1 || id == IDC_HW_PRM_DIR2 || pid == IDC_HW_PRM_DIR1 || pid == IDC_HW_PRM_DIR2;
  if (dir && m_pDevData) {
    const bool first = id == IDC_HW_PRM_DIR1 || pid == IDC_HW_PRM_DIR1;
    const int sel = (first ? m_cmbDir1 : m_cmbDir2).GetCurSel();
    const bool warn = sel <= 0 || m_pDevData->Data.Reader_1 == m_pDevData->Data.Reader_2;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, warn ? Layout.clr_Warning : Layout.clr_Ok_txt);
    return Layout.hBr_White;
  }
  return cDlg_Form::OnCtlColor(dc, wnd, kind);
}
