// The parameter pages of the networked families (see cdlg_hw_params.h).
#include "prj/gui/client/cdlg_hw_params.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/base/clock.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/page_util.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/hw/inc/dev.h"
#include "prj/hw/inc/dev_time.h"

namespace {

// Runs a device's parameter page from its family table. Opening it binds row objects to the slots
// of the record's value block and then connects. Reading fills the slots and UpdateVals shows
// them; an edit waits in the slot's NewVal until it is saved and read back. Connecting, saving,
// restart and reset take the family lock first, then aim the family's commands at CurIP, then
// send. m_pDevData has to be set before the dialog opens.
constexpr DWORD kWriteWaitMs = 1000;
constexpr DWORD kRestartWaitMs = 8000;
constexpr LONG kClockTolS = 5;
constexpr DWORD kClearWaitMs = 3000;
// The position is the value stored in Reader_1 and Reader_2: 0 undefined, 1 entry, 2 exit.
const WCHAR* const kDirItems[] = {u"не определено", u"вход", u"выход"};

template <class T>
LONG Len(const T* s) {
  LONG n = 0;
  while (s[n]) n++;
  return n;
}

// Lets a list row work directly on the record's slot instead of a copy; the two types must keep
// the same layout.
T_FIELD_VAL* Pair(T_DEV_VAL& v) { return reinterpret_cast<T_FIELD_VAL*>(&v); }

// A word as the device sends it (most significant byte first) as seconds.
LONG DevSecs(DWORD w) { return static_cast<LONG>(__builtin_bswap32(w)); }

}  // namespace

namespace hw_params {

// Example with bottom 25, firstGap 12 and a row spanning 40 to 50: dy is 25 + 12 - 40 = -3, the
// row lands on 37 to 47, and the next row is placed from 47. Each row must name at least one
// control, or top keeps its start value and the shift is meaningless.
int StackRows(CWnd* page, const int (*rows)[2], int count, int bottom, int firstGap) {
  int gap = firstGap, dy = 0;
  for (int k = 0; k < count; k++) {
    int top = 1 << 30, rowBottom = 0;
    for (int id : rows[k])
      if (id) {
        const RECT r = ChildRect(page, id);
        top = std::min<int>(top, r.top);
        rowBottom = std::max<int>(rowBottom, r.bottom);
      }
    dy = bottom + gap - top;
    for (int id : rows[k])
      if (id) {
        const RECT r = ChildRect(page, id);
        page->GetDlgItem(id)->MoveWindow(r.left, r.top + dy, r.right - r.left, r.bottom - r.top);
      }
    bottom = rowBottom + dy;
    gap = Layout.DY_CNTRLS;
  }
  return dy;
}
// The number beside each text is its length in characters and has to change with it.
T_LIST_ITEM kBattery[3] = {{u"не определено", 13, 0}, {u"батарея исправна", 16, 0}, {u"низкий уровень заряда", 21, 0}};
T_LIST_ITEM kReaderFormat[2] = {{u"Wiegand-26", 10, 0}, {u"Wiegand-34", 10, 0}};
}  // namespace hw_params

BEGIN_MESSAGE_MAP(cDlg_HW_Params, cDlg_Form)
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_HW_PRM_CONNECT, OnBnClickedConnect)
ON_BN_CLICKED(IDC_HW_PRM_SAVE, OnBnClickedSave)
ON_BN_CLICKED(IDC_HW_PRM_REREAD, OnBnClickedReread)
ON_BN_CLICKED(IDC_HW_PRM_RESTART, OnBnClickedRestart)
ON_BN_CLICKED(IDC_HW_PRM_RESET, OnBnClickedReset)
ON_CONTROL(CBN_SELCHANGE, IDC_HW_PRM_DIR1, OnCbnSelchangeDir1)
ON_CONTROL(CBN_SELCHANGE, IDC_HW_PRM_DIR2, OnCbnSelchangeDir2)
ON_BN_CLICKED(IDC_HW_PRM_CLEAR, OnBnClickedClear)
END_MESSAGE_MAP()

cDlg_HW_Params::cDlg_HW_Params(const T_PARAM_FAM& fam) : cDlg_Form(fam.IDD, nullptr), m_Fam(fam) {}

cDlg_HW_Params::~cDlg_HW_Params() = default;

void cDlg_HW_Params::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_HW_PRM_LIST, m_list);
  DDX_Control(pDX, IDC_HW_PRM_CONN_LIST, m_listConn);
  if (m_Fam.HasDirs) {
    DDX_Control(pDX, IDC_HW_PRM_DIR1, m_cmbDir1);
    DDX_Control(pDX, IDC_HW_PRM_DIR2, m_cmbDir2);
  }
  DDX_Control(pDX, IDC_HW_PRM_REREAD, m_bttnReread);
  DDX_Control(pDX, IDC_HW_PRM_SAVE, m_bttnSave);
  DDX_Control(pDX, IDC_HW_PRM_CAPTION, m_caption);
}

T_DEV_VAL* cDlg_HW_Params::Slots() { return m_Fam.Vals(m_pDevData); }

T_FIELD_NUM* cDlg_HW_Params::NumRowOf(int slot) {
  return slot >= 0 && slot < MAX_PARAM_ROWS ? m_numOfSlot[slot] : nullptr;
}

BOOL cDlg_HW_Params::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  T_DEV_VAL* v = Slots();
  // Headers, numbers and choices live in separate arrays, each with its own counter, while m_rows
  // keeps the table order. The eight terminal rows give 2 headers, 3 numbers and 3 choices, so
  // m_rows[4], the battery, points to m_choices[0].
  int nh = 0, nn = 0, nc = 0;
  for (int i = 0; i < m_Fam.NumRows && i < MAX_PARAM_ROWS; i++) {
    const T_PARAM_ROW& r = m_Fam.Rows[i];
    // Headers carry slot -1, so they are handled before the branches that index v.
    if (r.Kind == FIELD_HEADER) {
      m_hdrs[nh].SetHeader(r.Caption, Len(r.Caption));
      m_rows[i] = &m_hdrs[nh++];
    } else if (r.Kind == FIELD_CHOICE) {
      m_choices[nc].Set(r.Caption, Len(r.Caption), r.ReadOnly, Pair(v[r.Slot]), r.Items, r.Count);
      m_rows[i] = &m_choices[nc++];
    } else {
      m_nums[nn].Set(r.Caption, Len(r.Caption), r.Kind, r.ReadOnly, Pair(v[r.Slot]));
      m_numOfSlot[r.Slot] = &m_nums[nn];
      m_rows[i] = &m_nums[nn++];
    }
  }
  m_list.Init(m_rows, m_Fam.NumRows);
  T_VALS_CONN& c = *m_Fam.Conn(m_pDevData);
  m_rowConnSN.Set(u"Серийный номер", 14, FIELD_SN, true, Pair(c.SN));
  m_rowConnIP.Set(u"IP-адрес устройства", 19, FIELD_IP, true, Pair(c.IP_ADDR));
  m_connRows[0] = &m_rowConnSN;
  m_connRows[1] = &m_rowConnIP;
  m_listConn.Init(m_connRows, 2);
  if (m_Fam.HasDirs)
    for (cExComboBox* cmb : {&m_cmbDir1, &m_cmbDir2}) {
      cmb->m_bKeys = false;  // a direction is chosen, never typed
      for (const WCHAR* t : kDirItems) cmb->AddString(t);
    }
  PlaceControls();
  CurIP = c.IP_ADDR.Val;
  CurPort = DEV_CMMND_PORT;
  CurSN = c.SN.Val;
  // The handler below is a toggle: only with the flag false does it connect, whatever an earlier
  // opening of the page left behind. Address and serial number must be in place by then.
  m_bConnected = false;
  OnBnClickedConnect();
  if (m_Fam.HasDirs) {
    m_cmbDir1.SetCurSel(static_cast<int>(m_pDevData->Data.Reader_1));
    m_cmbDir2.SetCurSel(static_cast<int>(m_pDevData->Data.Reader_2));
  }
  return TRUE;
}

void cDlg_HW_Params::PlaceControls() {
  const int g = Layout.DY_CNTRLS;
  const int withDirs[][2] = {{IDC_HW_PRM_DIR1_LBL, IDC_HW_PRM_DIR1},
                             {IDC_HW_PRM_DIR2_LBL, IDC_HW_PRM_DIR2},
                             {IDC_HW_PRM_LIST, 0},
                             {IDC_HW_PRM_REREAD, IDC_HW_PRM_SAVE}};
  const int(*first)[2] = m_Fam.HasDirs ? &withDirs[0] : &withDirs[2];
  const int count = m_Fam.HasDirs ? 4 : 2;
  CalcSize(0, hw_params::StackRows(this, first, count, ChildRect(this, IDC_HW_PRM_CONN_LIST).bottom, 3 * g));
}

void cDlg_HW_Params::OnDestroy() { Default(); }

void cDlg_HW_Params::ClearVals() {
  T_DEV_VAL* v = Slots();
  for (int i = 0; i < m_Fam.NumVals; i++) v[i] = T_DEV_VAL();
}

// Needs the family lock held and the device aimed. The slots are emptied first, unsaved edits
// included, so a value that can't be read isn't shown as the old one.
bool cDlg_HW_Params::ReadParams() {
  ClearVals();
  m_list.UpdateVals();
  bool result = true;
  const DWORD recSN = m_Fam.Conn(m_pDevData)->SN.Val;
  const LONG s = m_Fam.Cmds.Get(m_pDevData, m_Fam.CmdGetSN, recSN);
  if (s == -1) {
    // The later commands keep the record's number: -1 would address no device.
    result = false;
  } else {
    // From here on commands go to the number the device reported; a mismatch with the record
    // raises a warning but does not fail the read.
    CurSN = static_cast<DWORD>(s);
    if (CurSN != recSN) DbgAssertFailed(__FILE__, __LINE__, "ReadParams", m_Fam.SnCheck, DBG_MODE_WARN);
  }
  T_DEV_VAL* v = Slots();
  for (int i = 0; i < m_Fam.NumReads; i++) {
    const T_PARAM_READ& e = m_Fam.Reads[i];
    v[e.Slot] = T_DEV_VAL();
    const LONG r = e.Cmd == PARAM_READ_CLOCK ? m_Fam.Cmds.GetTime(m_pDevData, CurSN) : m_Fam.Cmds.Get(m_pDevData, e.Cmd, CurSN);
    v[e.Slot].Val = static_cast<DWORD>(r);
    // Without EveryReadCounts a failed entry just leaves its slot unread, and only the serial
    // number or the clock can fail the whole read.
    if (m_Fam.EveryReadCounts && v[e.Slot].Val == DEV_VAL_NONE) result = false;
  }
  if (m_Fam.ReadMore) m_Fam.ReadMore(m_pDevData, v, CurSN);
  // The clock: only a time that was read is compared (an unread one would be "set" in vain).
  T_DEV_VAL& time = v[m_Fam.TimeSlot];
  if (time.Val != DEV_VAL_NONE) {
    const DWORD t = CheckDevTime(time.Val);
    if (t != time.Val) {
      // Starts one above the tolerance, so a failed set falls into the error below.
      LONG d = 6;
      if (m_Fam.Cmds.SetTime(m_pDevData, CurSN, t) != -1) {
        time.Val = static_cast<DWORD>(m_Fam.Cmds.GetTime(m_pDevData, CurSN));
        // Both words are in device byte order and must be swapped before subtracting: 0x05000000
        // and 0x06000000 are 5 and 6, one second apart.
        d = std::labs(DevSecs(time.Val) - DevSecs(t));
      }
      if (m_Fam.ClockPauseMs) ::Sleep(m_Fam.ClockPauseMs);
      if (d > kClockTolS) {
        result = false;
        MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка установки времени", u"");
      }
    }
  }
  m_list.UpdateVals();
  return result;
}

void cDlg_HW_Params::Connect() {
  cDevLock lock(*m_Fam.phMtx, m_Fam.Type, LT_PARAMS);
  if (lock.State != 1) return;
  m_Fam.Cmds.Aim(CurIP, CurPort);
  if (!ReadParams())
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR,
           u"Ошибка обмена данными с устройством.\r\nПроверьте правильность параметров подключения.", u"");
  SetDlgItemTextW(IDC_HW_PRM_CONNECT, u"Отключиться от устройства");
  if (CWnd* b = GetDlgItem(IDC_HW_PRM_CONNECT)) b->EnableWindow(TRUE);
  // Set even when the read failed, so the next click on the button disconnects.
  m_bConnected = true;
}

void cDlg_HW_Params::Disconnect() {
  hw_params::Disconnect(*this, [this] { ClearVals(); });
}

void cDlg_HW_Params::OnBnClickedConnect() { hw_params::ToggleConnect(*this); }

void cDlg_HW_Params::OnBnClickedReread() { hw_params::Reconnect(*this); }

void cDlg_HW_Params::OnBnClickedSave() {
  T_DEV_VAL* v = Slots();
  int n = 0;
  for (int i = 0; i < m_Fam.NumWrites; i++)
    if (v[m_Fam.Writes[i].Slot].NewVal != DEV_VAL_NONE) n++;
  if (n == 0) {
    MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Настройки не изменялись.\r\nНет необходимости их сохранять. ", u"");
    return;
  }
  cBusyBar busy(this, cBusyBar::Centred);
  cDevLock lock(*m_Fam.phMtx, m_Fam.Type, LT_PARAMS);
  if (lock.State != 1) return;
  m_Fam.Cmds.Aim(CurIP, CurPort);
  for (int i = 0; i < m_Fam.NumWrites; i++) {
    const T_PARAM_WRITE& e = m_Fam.Writes[i];
    T_DEV_VAL& s = v[e.Slot];
    if (s.NewVal == DEV_VAL_NONE) continue;
    const BYTE b = static_cast<BYTE>(s.NewVal & 0xFF);
    // A single 0xFF byte goes out as a command without payload: 25 500 ms is not sent and
    // stays pending rather than reaching the controller as something else.
    if (b == 0xFF) {
      LOG_MSSG("%s. %i: the value 255 is not sent", DevTypeTxt[m_Fam.Type], e.Slot);
      continue;
    }
    // A setting that was not accepted keeps its NewVal and the loop goes on with the others; the
    // next save tries it again.
    if (m_Fam.Cmds.Data(m_pDevData, e.Set, CurSN, &b, 1) != 0) continue;
    ::Sleep(kWriteWaitMs);
    LONG r = m_Fam.Cmds.Get(m_pDevData, e.Get, CurSN);
    // Only a byte was sent, so only a byte is compared. The -1 of a failed read stays whole;
    // masked, it would look like the value 255.
    if (r != -1) r &= 0xFF;
    s.Val = static_cast<DWORD>(r);
    // The edit is done only when the device confirms it: 2 sent and 2 read clears NewVal, 2 sent
    // and 1 read stores 1 and leaves 2 pending.
    if (s.Val == s.NewVal) s.NewVal = DEV_VAL_NONE;
  }
  m_list.UpdateVals();
}

void cDlg_HW_Params::OnBnClickedRestart() {
  const DWORD sn = m_Fam.RestartWithRecordSN ? m_Fam.Conn(m_pDevData)->SN.Val : CurSN;
  CommandAndReread(m_Fam.CmdRestart, LT_RESTART, sn, true);
}

// Restart and factory reset: one command under the family lock, then the device's values read
// again after it came back. A restart fails on any status but 0, a reset only without answer.
void cDlg_HW_Params::CommandAndReread(int cmd, DWORD lockOp, DWORD sn, bool anyStatusFails) {
  cBusyBar busy(this, cBusyBar::Centred);
  cDevLock lock(*m_Fam.phMtx, m_Fam.Type, lockOp);
  if (lock.State != 1) return;
  m_Fam.Cmds.Aim(CurIP, CurPort);
  const LONG status = m_Fam.Cmds.Data(m_pDevData, cmd, sn, nullptr, 0);
  // Status 5, for example, fails a restart but passes a reset.
  if (anyStatusFails ? status != 0 : status == -1) {
    // Released first so that the lock isn't held while the message waits for the operator.
    lock.Unlock();
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, m_Fam.CmdFailTxt, u"");
    return;
  }
  ::Sleep(kRestartWaitMs);
  ReadParams();
}

void cDlg_HW_Params::OnBnClickedReset() {
  if (MsgBoxYesNo(TXT_ATTENTION,
                  u"При установке заводских параметров IP-адрес устройства будет перезаписан и связь с устройством "
                  u"может быть потеряна.",
                  u"Вы действительно хотите установить заводские настройки?", u"Отмена", u"Установить") != IDOK)
    return;
  CommandAndReread(m_Fam.CmdReset, LT_RESET, CurSN, false);
}

void cDlg_HW_Params::DirChanged() {
  // The two directions combine as bits: entry 1 and exit 2 give 3, entry on both gives 1. Both
  // combos are repainted because the colour of each depends on the other's choice.
  m_pDevData->Data.PassType = m_pDevData->Data.Reader_1 | m_pDevData->Data.Reader_2;
  m_cmbDir1.Invalidate();
  m_cmbDir2.Invalidate();
}

void cDlg_HW_Params::OnCbnSelchangeDir1() {
  // With nothing selected GetCurSel gives -1, which is stored as 0, undefined.
  m_pDevData->Data.Reader_1 = static_cast<DWORD>(std::max(0, m_cmbDir1.GetCurSel()));
  DirChanged();
}

void cDlg_HW_Params::OnCbnSelchangeDir2() {
  m_pDevData->Data.Reader_2 = static_cast<DWORD>(std::max(0, m_cmbDir2.GetCurSel()));
  DirChanged();
}

HBRUSH cDlg_HW_Params::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  CWnd* parent = wnd ? wnd->GetParent() : nullptr;
  // The message can come from the edit field inside a combo, so the parent's id is checked as
  // well.
  const int pid = parent ? parent->GetDlgCtrlID() : 0;
  const bool dir = id == IDC_HW_PRM_DIR1 || id == IDC_HW_PRM_DIR2 || pid == IDC_HW_PRM_DIR1 || pid == IDC_HW_PRM_DIR2;
  if (dir && m_pDevData) {
    const bool first = id == IDC_HW_PRM_DIR1 || pid == IDC_HW_PRM_DIR1;
    const int sel = (first ? m_cmbDir1 : m_cmbDir2).GetCurSel();
    // Equal directions warn on both combos: entry and entry is marked, entry and exit is not.
    const bool warn = sel <= 0 || m_pDevData->Data.Reader_1 == m_pDevData->Data.Reader_2;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, warn ? Layout.clr_Warning : Layout.clr_Ok_txt);
    return Layout.hBr_White;
  }
  return cDlg_Form::OnCtlColor(dc, wnd, kind);
}

void cDlg_HW_Params::OnBnClickedClear() {
  cBusyBar busy(this, cBusyBar::Centred);
  // The table's function gets the address itself; unlike the other commands, no lock is taken and
  // no Aim is done here.
  if (m_Fam.Clear && m_Fam.Clear(m_pDevData, CurIP, CurSN) != 0) {
    busy.Stop();
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка при выполнении команды", u"");
    return;
  }
  ::Sleep(kClearWaitMs);
}
