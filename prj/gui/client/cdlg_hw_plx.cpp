// The PLX parameter page (see cdlg_hw_plx.h).
#include "prj/gui/client/cdlg_hw_plx.h"

#include <iterator>

#include "prj/hw/inc/dev.h"
#include "prj/hw/inc/plx_udp_dev.h"
#include "prj/hw/inc/udp_fam_dev.h"

namespace {

using namespace hw_params;

// Counts the value block as a flat run of T_DEV_VAL pairs. The assert stops the build when a field
// is added to T_VALS_PLX, because the slot enum and the tables below must then grow with it.
constexpr int kNumVals = sizeof(T_VALS_PLX) / sizeof(T_DEV_VAL);
static_assert(kNumVals == 10);

const DLGTEMPLATE_T kPlxDlg{
    IDD_DLG_HW_PLX, 0, 0, 327, 140, WS_CHILD | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Button", IDC_HW_PRM_RESTART, "Restart", 225, 31, 33, 14, kHidden, 0},
     {"Button", IDC_HW_PRM_RESET, "Reset", 262, 31, 28, 14, kHidden, 0},
     {"Button", IDC_HW_PRM_CONNECT, "Подключиться к устройству", 222, 15, 98, 14, kHidden, 0},
     {"ListBox", IDC_HW_PRM_LIST, "", 8, 69, 312, 45, kList, 0},
     {"Static", IDC_HW_PRM_CAPTION, "Контроллер дверной универсальный PLX", 8, 4, 144, 8, SS_LEFT | WS_VISIBLE, 0},
     {"ListBox", IDC_HW_PRM_CONN_LIST, "", 8, 16, 206, 9, kList, 0},
     {"Static", IDC_HW_PRM_DIR1_LBL, "Направление 1|Считыватель 1", 8, 33, 113, 9, SS_LEFT | WS_VISIBLE, 0},
     {"ComboBox", IDC_HW_PRM_DIR1, "", 129, 31, 89, 30, kCombo, 0},
     {"Static", IDC_HW_PRM_DIR2_LBL, "Направление 2|Считыватель 2", 8, 47, 114, 9, SS_LEFT | WS_VISIBLE, 0},
     {"ComboBox", IDC_HW_PRM_DIR2, "", 129, 45, 89, 30, kCombo, 0},
     {"Button", IDC_HW_PRM_SAVE, "Запомнить параметры", 226, 118, 92, 15, kBttn, 0},
     {"Button", IDC_HW_PRM_REREAD, "Перечитать параметры", 126, 118, 97, 15, kBttn, 0}}};
// The constructor runs during static initialisation, so the template is registered without a call
// from elsewhere. kPlxDlg must stay above it in this file to be built first.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kPlxDlg); }
} kTemplates;

// Slot indexes of T_VALS_PLX.
enum : int {
  // The order must match the fields of T_VALS_PLX, since a slot is an index into that block seen
  // as an array: V_SW_VER is 0 and V_BEEPPER_W_MODE is 9, the last of ten.
  V_SW_VER, V_MODEL_NUM, V_BATTERY, V_TIME, V_READER_FORMAT, V_LOCK_OPEN_W_TIME, V_ALARM_TIMEOUT, V_LOCK_TYPE,
  V_SENSOR_W_MODE, V_BEEPPER_W_MODE,
};

// The number after each text is its length in characters ("Не определен" is 12), so text and
// number have to be changed together.
T_LIST_ITEM kLockType[] = {{u"Не определен", 12, 0}, {u"электромеханический", 19, 0}, {u"электромагнитный", 16, 0}};
T_LIST_ITEM kSensor[] = {{u"Не определен", 12, 0}, {u"Датчик не задействован", 22, 0}, {u"Датчик задействован", 19, 0}};
T_LIST_ITEM kBeeper[] = {{u"Не определен", 12, 0}, {u"Зуммер не задействован", 22, 0}, {u"Зуммер задействован", 19, 0}};

// Rows in display order, two headers and ten values. A row finds its value by slot, so rows can be
// moved without touching the reads or writes. The last number of a choice row is the length of its
// item array.
const T_PARAM_ROW kRows[] = {
    kInfoHeader,
    VerRow(V_SW_VER),
    ModelRow(V_MODEL_NUM),
    BatteryRow(V_BATTERY),
    TimeRow(V_TIME),
    kSettingsHeader,
    ReaderFormatRow(V_READER_FORMAT),
    {FIELD_TIME_MS, u"время, определяющее длительность активного состояния сигнала \"Открыть замок\", m sec", false,
     V_LOCK_OPEN_W_TIME, nullptr, 0},
    {FIELD_TIME_MS,
     u"время с момента открытия двери, по истечении которого контроллер формирует событие \"Тревога. Дверь "
     u"открыта\", m sec",
     false, V_ALARM_TIMEOUT, nullptr, 0},
    {FIELD_CHOICE, u"Тип замка", false, V_LOCK_TYPE, kLockType, 3},
    {FIELD_CHOICE, u"режим работы датчика двери", false, V_SENSOR_W_MODE, kSensor, 3},
    {FIELD_CHOICE, u"режим работы зуммера", false, V_BEEPPER_W_MODE, kBeeper, 3},
};

// Pairs each query with the slot that takes its answer; all ten slots are covered. The serial
// number has no slot here, and its query goes into kFam separately.
const T_PARAM_READ kReads[] = {
    {PLX_GET_SW_VER, V_SW_VER},
    {PLX_GET_MODEL_NUM, V_MODEL_NUM},
    {PLX_GET_BATTERY_STATE, V_BATTERY},
    {PLX_GET_TIME, V_TIME},
    {PLX_GET_READER_FORMAT, V_READER_FORMAT},
    {PLX_GET_LOCK_OPEN_W_TIME, V_LOCK_OPEN_W_TIME},
    {PLX_GET_ALARM_TIMEOUT, V_ALARM_TIMEOUT},
    {PLX_GET_LOCK_TYPE, V_LOCK_TYPE},
    {PLX_GET_SENSOR_W_MODE, V_SENSOR_W_MODE},
    {PLX_GET_BEEPPER_W_MODE, V_BEEPPER_W_MODE},
};

// Slot, set command, then the get command for the same setting. The slots of the information rows
// have no entry, and the clock is set through PLX_SET_TIME in kFam instead.
const T_PARAM_WRITE kWrites[] = {
    {V_READER_FORMAT, PLX_SET_READER_FORMAT, PLX_GET_READER_FORMAT},
    {V_LOCK_OPEN_W_TIME, PLX_SET_LOCK_OPEN_W_TIME, PLX_GET_LOCK_OPEN_W_TIME},
    {V_ALARM_TIMEOUT, PLX_SET_ALARM_TIMEOUT, PLX_GET_ALARM_TIMEOUT},
    {V_LOCK_TYPE, PLX_SET_LOCK_TYPE, PLX_GET_LOCK_TYPE},
    {V_SENSOR_W_MODE, PLX_SET_SENSOR_W_MODE, PLX_GET_SENSOR_W_MODE},
    {V_BEEPPER_W_MODE, PLX_SET_BEEPPER_W_MODE, PLX_GET_BEEPPER_W_MODE},
};

using Steps = T_PARAM_STEPS<PLX_UDP_Dev, UDP_FAM_NO_VAL, PLX_GET_TIME, PLX_SET_TIME>;

// The initialiser is positional, so the order must follow T_PARAM_FAM; two swapped commands or
// flags of the same type would still compile. The lambdas downcast the record without a check, so
// this table may only be used with T_DEV_DATA_PLX records. The second one gives the value block as
// the array that the V_ slots index.
const T_PARAM_FAM kFam{
    IDD_DLG_HW_PLX,
    DEV_TYPE_PLX_UDP,
    &_PLX_UDP_DEV::hDevMtx,
    "SN == m_pDevData->DevData.Vals_PLX_CONN.SN.Val",
    kRows,
    static_cast<int>(std::size(kRows)),
    kNumVals,
    kReads,
    static_cast<int>(std::size(kReads)),
    kWrites,
    static_cast<int>(std::size(kWrites)),
    PLX_GET_SN,
    PLX_SET_TIME,
    PLX_GET_TIME,
    PLX_RESTART,
    PLX_RESET_PARAMS,
    V_TIME,
    [](T_DEV_DATA* p) { return &static_cast<T_DEV_DATA_PLX*>(p)->DevData.Vals_PLX_CONN; },
    [](T_DEV_DATA* p) { return reinterpret_cast<T_DEV_VAL*>(&static_cast<T_DEV_DATA_PLX*>(p)->DevData.Vals); },
    Steps::kCmds,
    nullptr,
    true,
    true,
    u"Ошибка обмена данными с устройством",
    true,
    0,
    nullptr};

}  // namespace

// Defined after kFam in the same file, so the table is already initialised when this constructor
// passes it on.
cDlg_HW_PLX Dlg_HW_PLX;

cDlg_HW_PLX::cDlg_HW_PLX() : cDlg_HW_Params(kFam) {}
