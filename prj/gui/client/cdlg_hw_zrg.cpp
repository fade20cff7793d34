// The ZRG parameter page (see cdlg_hw_zrg.h).
#include "prj/gui/client/cdlg_hw_zrg.h"

#include <iterator>

#include "prj/hw/inc/dev.h"
#include "prj/hw/inc/zrg_udp_dev.h"

namespace {

using namespace hw_params;

// Treats the value block as a plain array of T_DEV_VAL, as the cast in kFam does. T_VALS_ZRG must
// therefore hold nothing but such values.
constexpr int kNumVals = sizeof(T_VALS_ZRG) / sizeof(T_DEV_VAL);
// Stops the build when the block grows or shrinks, a reminder that the slot enum below has to
// change with it.
static_assert(kNumVals == 13);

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
// Registration happens in a static constructor, so the template is known before the page is first
// opened.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kZrgDlg); }
} kTemplates;

// Slot indexes of T_VALS_ZRG.
enum : int {
  // The order must be that of the members of T_VALS_ZRG, because a slot is used as a raw index
  // into the block. V_SW_VER is 0 and V_PASS_MODE_OUT is 12, which gives the thirteen asserted
  // above. The last two have no entry in the read, write or row tables.
  V_SW_VER, V_MODEL_NUM, V_TIME, V_BATTERY, V_FILE_SYS, V_STORAGE, V_READER_FORMAT, V_INDICATOR, V_PASS_TIMEOUT,
  V_PASS_TIMEOUT_USER, V_ALARM_TIMEOUT, V_PASS_MODE_IN, V_PASS_MODE_OUT,
};

// The number after a text is its length in characters, 10 for the first and 20 for the second, so
// an edited text needs a new number. The order matters too: ReadErrByte stores 0 for no error and
// 1 for an error.
T_LIST_ITEM kErrState[] = {{u"нет ошибок", 10, 0}, {u"Ошибка записи данных", 20, 0}};
T_LIST_ITEM kStorageState[] = {{u"нет ошибок", 10, 0}, {u"Ошибка записи данных", 20, 0}};
// The lengths follow the same rule: 12 for the first text and 37 for both panel names.
T_LIST_ITEM kIndicator[] = {{u"не определен", 12, 0},
                            {u"панель индикации турникета серии ORVA", 37, 0},
                            {u"панель индикации турникета серии ORVE", 37, 0}};

// The parameters read after the serial number, in order (the error byte follows them).
const T_PARAM_READ kReads[] = {
    {ZRG_GET_SW_VER, V_SW_VER},           {ZRG_GET_MODEL_NUM, V_MODEL_NUM},
    {ZRG_GET_TIME, V_TIME},               {ZRG_GET_BATTERY_STATE, V_BATTERY},
    {ZRG_GET_READER_FORMAT, V_READER_FORMAT}, {ZRG_GET_INDICATOR_TYPE, V_INDICATOR},
    {ZRG_GET_PASS_TIMEOUT, V_PASS_TIMEOUT}, {ZRG_GET_PASS_TIMEOUT_USER, V_PASS_TIMEOUT_USER},
    {ZRG_GET_ADD_ZONE_ALARM_TIMEOUT, V_ALARM_TIMEOUT},
};

// The settings written by the save button, in order.
const T_PARAM_WRITE kWrites[] = {
    {V_PASS_TIMEOUT, ZRG_SET_PASS_TIMEOUT, ZRG_GET_PASS_TIMEOUT},
    {V_PASS_TIMEOUT_USER, ZRG_SET_PASS_TIMEOUT_USER, ZRG_GET_PASS_TIMEOUT_USER},
    {V_ALARM_TIMEOUT, ZRG_SET_ADD_ZONE_ALARM_TIMEOUT, ZRG_GET_ADD_ZONE_ALARM_TIMEOUT},
    {V_READER_FORMAT, ZRG_SET_READER_FORMAT, ZRG_GET_READER_FORMAT},
    {V_INDICATOR, ZRG_SET_INDICATOR_TYPE, ZRG_GET_INDICATOR_TYPE},
};

// The order here is the order on the page. The five rows under the settings header are the slots
// that kWrites sends, so a new setting needs a slot, a read, a write and a row. The number closing
// a choice row is the size of its list and must follow that list.
const T_PARAM_ROW kRows[] = {
    kInfoHeader,
    VerRow(V_SW_VER),
    ModelRow(V_MODEL_NUM),
    TimeRow(V_TIME),
    BatteryRow(V_BATTERY),
    {FIELD_CHOICE, u"Файловая система", true, V_FILE_SYS, kErrState, 2},
    {FIELD_CHOICE, u"Подсистема хранения параметров", true, V_STORAGE, kStorageState, 2},
    kSettingsHeader,
    ReaderFormatRow(V_READER_FORMAT),
    {FIELD_CHOICE, u"тип панели индикации", false, V_INDICATOR, kIndicator, 3},
    {FIELD_TIME_MS, u"время ожидания совершения прохода, m sec", false, V_PASS_TIMEOUT, nullptr, 0},
    {FIELD_TIME_MS, u"время ожидания совершения прохода идентификатора с типом \"пользовательский\"", false,
     V_PASS_TIMEOUT_USER, nullptr, 0},
    {FIELD_TIME_MS, u"время подачи сигнала \"Несанкционированный проход\", m sec", false, V_ALARM_TIMEOUT, nullptr, 0},
};

// The error byte: bit 3 the file system, bit 2 the parameter storage; both empty when unread.
void ReadErrByte(T_DEV_DATA*, T_DEV_VAL* v, DWORD sn) {
  // One exchange fills two slots, which is why these are absent from kReads. The unused first
  // parameter is there to fit the function slot in kFam.
  const LONG err = ZRG_UDP_Dev.Cmmnd(ZRG_GET_ERR_BYTE, sn, ZRG_PAYLOAD_NONE);
  // The test for -1 has to come first, since -1 has all bits set and would show as an error in
  // both rows. An answer of 8 gives 1 for the file system and 0 for the storage; 12 gives 1 for
  // both.
  v[V_FILE_SYS].Val = err == -1 ? DEV_VAL_NONE : ((err & 8) ? 1 : 0);
  v[V_STORAGE].Val = err == -1 ? DEV_VAL_NONE : ((err & 4) ? 1 : 0);
}

using Steps = T_PARAM_STEPS<ZRG_UDP_Dev, ZRG_PAYLOAD_NONE, ZRG_GET_TIME, ZRG_SET_TIME>;

// The initializers are positional, so they must keep the member order of T_PARAM_FAM; two
// neighbours of the same type could be swapped without a build error. The sizes come from
// std::size and follow the tables by themselves. The first lambda yields the connection values,
// the second the parameter block as the flat array that the slots index.
const T_PARAM_FAM kFam{
    IDD_DLG_HW_ZRG,
    DEV_TYPE_ZRG_UDP,
    &_ZRG_UDP_DEV::hDevMtx,
    "SN == m_pDevData->DevData.Vals_ZRG_CONN.SN.Val",
    kRows,
    static_cast<int>(std::size(kRows)),
    kNumVals,
    kReads,
    static_cast<int>(std::size(kReads)),
    kWrites,
    static_cast<int>(std::size(kWrites)),
    ZRG_GET_SN,
    ZRG_SET_TIME,
    ZRG_GET_TIME,
    ZRG_RESTART,
    ZRG_RESET_PARAMS,
    V_TIME,
    [](T_DEV_DATA* p) { return &static_cast<T_DEV_DATA_ZRG*>(p)->DevData.Vals_ZRG_CONN; },
    [](T_DEV_DATA* p) { return reinterpret_cast<T_DEV_VAL*>(&static_cast<T_DEV_DATA_ZRG*>(p)->DevData.Vals); },
    Steps::kCmds,
    ReadErrByte,
    false,
    false,
    u"Ошибка при выполнении команды",
    true,
    0,
    nullptr};

}  // namespace

// Stands after kFam because its constructor uses that table, and objects of one source file are
// initialized in the order of their definitions.
cDlg_HW_ZRG Dlg_HW_ZRG;

cDlg_HW_ZRG::cDlg_HW_ZRG() : cDlg_HW_Params(kFam) {}
