// The terminal parameter pages (see cdlg_hw_mrvt.h).
#include "prj/gui/client/cdlg_hw_mrvt.h"

#include <cstddef>
#include <iterator>
#include <type_traits>

#include "prj/hw/inc/dev.h"
#include "prj/hw/inc/mrvt1_udp_dev.h"
#include "prj/hw/inc/mrvt2_udp_dev.h"
#include "prj/hw/inc/udp_fam_dev.h"

namespace {

using namespace hw_params;

// Describes the two terminal families as T_PARAM_FAM tables and builds one parameter page over
// each. Both tables share the rows, the value slots and the dialog; the device object, the command
// codes and the clear step differ. cDlg_HW_Params does the work: it runs the read list into the
// slots, shows them through the rows and sends changed slots by the write list. A slot number
// therefore has to mean the same value in all of these tables.
constexpr int kNumVals = sizeof(T_VALS_MRVT) / sizeof(T_DEV_VAL);
// The value block is used as a plain array, so its size must agree with the six slot indexes
// below. A value added to T_VALS_MRVT stops the build here until the indexes and tables are
// extended.
static_assert(kNumVals == 6);

const DLGTEMPLATE_T kMrvtDlg{
    IDD_DLG_HW_MRVT, 0, 0, 327, 140, WS_CHILD | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Button", IDC_HW_PRM_RESTART, "Restart", 225, 15, 33, 14, kHidden, 0},
     {"Button", IDC_HW_PRM_RESET, "Reset", 289, 31, 28, 9, kHidden, 0},
     {"Button", IDC_HW_PRM_CONNECT, "Подключиться к устройству", 222, 4, 63, 10, kHidden, 0},
     {"ListBox", IDC_HW_PRM_LIST, "", 8, 69, 312, 45, kList, 0},
     {"Static", IDC_HW_PRM_CAPTION, "терминал учета рабочего времени", 8, 4, 144, 8, SS_LEFT | WS_VISIBLE, 0},
     {"ListBox", IDC_HW_PRM_CONN_LIST, "", 8, 16, 206, 9, kList, 0},
     {"Button", IDC_HW_PRM_SAVE, "Запомнить параметры", 226, 118, 92, 15, kBttn, 0},
     {"Button", IDC_HW_PRM_REREAD, "Перечитать параметры", 126, 118, 97, 15, kBttn, 0},
     {"Button", IDC_HW_PRM_CLEAR, "Clear", 263, 15, 24, 14, kHidden, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kMrvtDlg); }
} kTemplates;

// Slot indexes of T_VALS_MRVT.
enum : int { V_SW_VER, V_MODEL_NUM, V_TIME, V_BATTERY, V_READER_FORMAT, V_BEEPPER_MODE };

T_LIST_ITEM kBeeper[] = {{u"Не определено", 13, 0}, {u"Не задействовано", 16, 0}, {u"Задействовано", 13, 0}};

// The two rows that are not read-only, reader format and beeper, are the ones with an entry in the
// write lists. Saving walks those lists, so an editable row without an entry would never be sent.
const T_PARAM_ROW kRows[] = {
    kInfoHeader,
    VerRow(V_SW_VER),
    ModelRow(V_MODEL_NUM),
    TimeRow(V_TIME),
    BatteryRow(V_BATTERY),
    kSettingsHeader,
    ReaderFormatRow(V_READER_FORMAT),
    {FIELD_CHOICE, u"звуковое оповещение", false, V_BEEPPER_MODE, kBeeper, 3},
};

// The clock comes last because ReadParams compares this reading with the computer's time after the
// loop; reads placed behind it would age the value by their own duration.
const T_PARAM_READ kReads1[] = {
    {MRVT1_GET_SW_VER, V_SW_VER},         {MRVT1_GET_MODEL_NUM, V_MODEL_NUM},
    {MRVT1_GET_BATTERY_STATE, V_BATTERY}, {MRVT1_GET_READER_FORMAT, V_READER_FORMAT},
    {MRVT1_GET_BEEPPER_MODE, V_BEEPPER_MODE}, {PARAM_READ_CLOCK, V_TIME},
};
const T_PARAM_WRITE kWrites1[] = {
    {V_READER_FORMAT, MRVT1_SET_READER_FORMAT, MRVT1_GET_READER_FORMAT},
    {V_BEEPPER_MODE, MRVT1_SET_BEEPPER_MODE, MRVT1_GET_BEEPPER_MODE},
};
const T_PARAM_READ kReads2[] = {
    {MRVT2_GET_SW_VER, V_SW_VER},         {MRVT2_GET_MODEL_NUM, V_MODEL_NUM},
    {MRVT2_GET_BATTERY_STATE, V_BATTERY}, {MRVT2_GET_READER_FORMAT, V_READER_FORMAT},
    {MRVT2_GET_BEEPPER_MODE, V_BEEPPER_MODE}, {PARAM_READ_CLOCK, V_TIME},
};
const T_PARAM_WRITE kWrites2[] = {
    {V_READER_FORMAT, MRVT2_SET_READER_FORMAT, MRVT2_GET_READER_FORMAT},
    {V_BEEPPER_MODE, MRVT2_SET_BEEPPER_MODE, MRVT2_GET_BEEPPER_MODE},
};

T_DEV_DATA_MRVT* Rec(T_DEV_DATA* p) { return static_cast<T_DEV_DATA_MRVT*>(p); }
DWORD* Tick(T_DEV_DATA* p) { return &Rec(p)->DevData.LastCmdTick; }
T_VALS_CONN* Conn(T_DEV_DATA* p) { return &Rec(p)->DevData.Vals_MRVT_CONN; }
// Overlays the value struct with an array, which is what lets slot n reach its member; the slot
// enum has to follow the member order.
T_DEV_VAL* Vals(T_DEV_DATA* p) { return reinterpret_cast<T_DEV_VAL*>(&Rec(p)->DevData.Vals); }

constexpr DWORD kClockPauseMs = 10;

// The terminals pace every command by the record's tick.
template <auto& Dev>
struct T_TERMINAL_STEPS {
  static void Aim(DWORD ip, int port) { Dev.SetDstAddr(ip, port); }
  static LONG Get(T_DEV_DATA* r, int cmd, DWORD sn) { return Dev.Cmmnd(cmd, sn, Tick(r), UDP_FAM_NO_VAL); }
  static LONG Data(T_DEV_DATA* r, int cmd, DWORD sn, const void* p, int kind) {
    return Dev.CmmndData(cmd, sn, Tick(r), p, kind);
  }
  static LONG GetTime(T_DEV_DATA* r, DWORD sn) { return Dev.GetTime(sn, Tick(r)); }
  static LONG SetTime(T_DEV_DATA* r, DWORD sn, DWORD t) { return Dev.SetTime(sn, Tick(r), t); }
  static constexpr T_PARAM_CMDS kCmds{Aim, Get, Data, GetTime, SetTime};
};

// The table of either terminal family: the same rows and clock, each its own commands.
template <auto& Dev, std::size_t NR, std::size_t NW>
T_PARAM_FAM TerminalFam(DWORD type, const T_PARAM_READ (&reads)[NR], const T_PARAM_WRITE (&writes)[NW], int getSn,
                        int setTime, int getTime, int restart, int reset,
                        LONG (*clear)(T_DEV_DATA* pRec, DWORD ip, DWORD sn)) {
  using Steps = T_TERMINAL_STEPS<Dev>;
  // The initializers are positional and must follow the member order of T_PARAM_FAM. Only pointers
  // to the row, read and write arrays are kept, so those arrays need static storage.
  return {IDD_DLG_HW_MRVT,
          type,
          &std::remove_reference_t<decltype(Dev)>::hDevMtx,
          "SN == m_pDevData->DevData.Vals_MRVT_CONN.SN.Val",
          kRows,
          static_cast<int>(std::size(kRows)),
          kNumVals,
          reads,
          static_cast<int>(NR),
          writes,
          static_cast<int>(NW),
          getSn,
          setTime,
          getTime,
          restart,
          reset,
          V_TIME,
          Conn,
          Vals,
          Steps::kCmds,
          nullptr,
          false,
          false,
          u"Ошибка при выполнении команды",
          false,
          kClockPauseMs,
          clear};
}

const T_PARAM_FAM kFam1 = TerminalFam<MRVT1_UDP_Dev>(DEV_TYPE_MRVT1_UDP, kReads1, kWrites1, MRVT1_GET_SN,
                                                     MRVT1_SET_TIME, MRVT1_GET_TIME, MRVT1_RESTART,
                                                     MRVT1_RESET_PARAMS, nullptr);
// OnBnClickedClear calls the clear step without taking the lock or aiming first, which is why the
// address is handed on here.
const T_PARAM_FAM kFam2 = TerminalFam<MRVT2_UDP_Dev>(
    DEV_TYPE_MRVT2_UDP, kReads2, kWrites2, MRVT2_GET_SN, MRVT2_SET_TIME, MRVT2_GET_TIME, MRVT2_RESTART,
    MRVT2_RESET_PARAMS,
    [](T_DEV_DATA* r, DWORD ip, DWORD sn) { return MRVT2_UDP_Dev.LockClearFP_DB(ip, sn, Tick(r)); });

}  // namespace

// Must stay below the tables: objects of one source file are constructed in the order of their
// definition, and the page constructor already reads the dialog number from its table.
cDlg_HW_MRVT1 Dlg_HW_MRVT1;
cDlg_HW_MRVT2 Dlg_HW_MRVT2;

cDlg_HW_MRVT1::cDlg_HW_MRVT1() : cDlg_HW_Params(kFam1) {}
cDlg_HW_MRVT2::cDlg_HW_MRVT2() : cDlg_HW_Params(kFam2) {}
