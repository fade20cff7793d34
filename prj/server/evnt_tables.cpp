// The event tables of the device families (see evnt_tables.h). PLX and ZRG share the type
// arrays of their common groups; QX groups 13 to 15 share one array of identifier events;
// MRVT2 holds its own copies of the MRVT1 texts.
#include "evnt_tables.h"

#include <iterator>
#include "prj/hw/inc/dev_data.h"

namespace {

// ---- QX ---------------------------------------------------------------------------------

const T_EVNT_TYPE QX_T_LOG[] = {{0, u" "}, {1, u"Старт подсистемы"}};
// In all type arrays the position must equal the type number, because GetEvntType uses the number
// as an index and does not compare it with the row. Row 0 is a blank placeholder that keeps type 1
// at index 1. A new type goes at the end; a row inserted in the middle would shift the texts of
// all later types.
const T_EVNT_TYPE QX_T_CLOCK[] = {{0, u" "}, {1, u"Старт подсистемы"}, {2, u"Время системы изменено"}};
const T_EVNT_TYPE QX_T_BATTERY[] = {{0, u" "}, {1, u"Низкий уровень заряда батареи"}};
const T_EVNT_TYPE QX_T_PASS_BTTN[] = {{0, u" "}, {1, u"Поступил запрос на проход"}};
const T_EVNT_TYPE QX_T_DOOR_SENSOR[] = {{0, u" "}, {1, u"Поступил сигнал с датчика двери"}};
const T_EVNT_TYPE QX_T_ALARM_SENSOR[] = {{0, u" "}, {1, u"Поступил сигнал с датчика тревоги"}};
const T_EVNT_TYPE QX_T_LOCK[] = {{0, u" "}, {1, u"Блокировка двери замком"}};
const T_EVNT_TYPE QX_T_RESTART[] = {{0, u" "}, {1, u"Получен запрос на перезапуск"}};
const T_EVNT_TYPE QX_T_MODE[] = {{0, u" "}, {1, u"Режим работы контроллера изменен"}};
// The type number tells which reader sent the identifier: 1 the built-in one, 2 the external one.
const T_EVNT_TYPE QX_T_READERS[] = {
    {0, u" "},
    {1, u"Встроенный считыватель. Получен номер идентификатора"},
    {2, u"Внешний считыватель. Получен номер идентификатора"}};
const T_EVNT_TYPE QX_T_SYS_ERR[] = {{0, u" "}, {1, u"Зарегистрирована системная ошибка"}};
// The two adjacent literals join into one text, so this is still a single type. The space at the
// end of the first piece separates the words.
const T_EVNT_TYPE QX_T_PARAMS[] = {
    {0, u" "},
    {1, u"Произведен возврат значений рабочих параметров контроллера к заданным "
        u"заводом-изготовителем"}};
// Groups 13 to 15 point here, so a changed text shows in all three; the group name tells which
// kind of identifier is meant. The numbers differ from PLX_T_IDS: an identifier written to the
// database is type 2 here and type 1 there, so the two arrays cannot stand in for each other.
const T_EVNT_TYPE QX_T_IDS[] = {
    {0, u" "},
    {1, u"Номер идентификатора найден в базе данных контроллера"},
    {2, u"Номер идентификатора записан в базу данных контроллера"},
    {3, u"Номер идентификатора удален из базы данных контроллера"},
    {4, u"Произведено удаление всех зарегистрированных идентификаторов из базы данных контроллера"},
    {5, u"Номер идентификатора не найден в базе данных контроллера"}};
// Has the same text as QX_T_TIME_TABLES; only the group, 16 or 17, tells whether the anti-passback
// or the schedule check is meant.
const T_EVNT_TYPE QX_T_CHECK_PASS[] = {{0, u" "}, {1, u"Проверка запроса на проход"}};
const T_EVNT_TYPE QX_T_TIME_TABLES[] = {{0, u" "}, {1, u"Проверка запроса на проход"}};

// ---- PLX, shared with ZRG -----------------------------------------------------------------

const T_EVNT_TYPE PLX_T_LOG[] = {{0, u" "}, {1, u"Старт подсистемы"}};
// The clock array, like those for the log, battery, restart, parameters, readers and identifiers,
// serves PLX and ZRG alike: an edit changes both families. If one of them needs a different text
// or type, give it an array of its own.
const T_EVNT_TYPE PLX_T_CLOCK[] = {{0, u" "}, {1, u"Старт подсистемы"}, {2, u"Время системы изменено"}};
const T_EVNT_TYPE PLX_T_BATTERY[] = {{0, u" "}, {1, u"Низкий уровень заряда батареи"}};
const T_EVNT_TYPE PLX_T_RESTART[] = {{0, u" "}, {1, u"Получен запрос на перезапуск"}};
const T_EVNT_TYPE PLX_T_PARAMS[] = {
    {0, u" "},
    {1, u"Произведен возврат значений рабочих параметров контроллера к заданным "
        u"заводом-изготовителем"}};
// Both families use these rows under different group codes: PLX as group 6, ZRG as group 7.
const T_EVNT_TYPE PLX_T_READERS[] = {
    {0, u" "},
    {1, u"Считыватель #1. Получен номер идентификатора"},
    {2, u"Считыватель #2. Получен номер идентификатора"}};
// There are no types for an identifier found or not found, unlike QX_T_IDS, so writing, deleting
// and deleting all are 1 to 3 here instead of 2 to 4. PLX reaches this array as group 7, ZRG as
// group 6.
const T_EVNT_TYPE PLX_T_IDS[] = {
    {0, u" "},
    {1, u"Номер идентификатора записан в базу данных контроллера"},
    {2, u"Номер идентификатора удален из базы данных контроллера"},
    {3, u"Произведено удаление всех зарегистрированных идентификаторов из базы данных контроллера"}};
// This array and the three after it are used by PLX alone; ZRG has no door or input groups and
// brings its own passage types.
const T_EVNT_TYPE PLX_T_DOOR[] = {
    {0, u" "},
    {1, u"Состояние двери изменено"},
    {2, u"Тревога (Дверь открыта дольше установленного интервала времени)"}};
const T_EVNT_TYPE PLX_T_FIRE_INPUT[] = {{0, u" "}, {1, u"Состояние сигнала на входе изменено"}};
// Types 1 to 4 go in pairs, denied then granted, for direction 1 and then direction 2: type 3 is
// direction 2 denied. Type 5 stands outside the pairs, as a granted pass with no direction set.
const T_EVNT_TYPE PLX_T_PASS[] = {
    {0, u" "},
    {1, u"Направление #1. Идентификатор. Доступ запрещен"},
    {2, u"Направление #1. Идентификатор. Доступ разрешен"},
    {3, u"Направление #2. Идентификатор. Доступ запрещен"},
    {4, u"Направление #2. Идентификатор. Доступ разрешен"},
    {5, u"Направление не установлено. Сигнал \"Запрос прохода\". Доступ разрешен"}};
const T_EVNT_TYPE PLX_T_PASS_INPUT[] = {{0, u" "}, {1, u"Получен сигнал на входе"}};

// ---- ZRG ----------------------------------------------------------------------------------

const T_EVNT_TYPE ZRG_T_PASS[] = {
    {0, u" "},
    {1, u"Направление #1. Санкционированный проход"},
    {2, u"Направление #1. Несанкционированный проход"},
    {3, u"Направление #2. Санкционированный проход"},
    {4, u"Направление #2. Несанкционированный проход"},
    {5, u"Дополнительная зона. Несанкционированный проход"},
    {6, u"Направление #1. Идентификатор. Доступ запрещен"},
    {7, u"Направление #1. Идентификатор. Доступ разрешен"},
    {8, u"Направление #1. Идентификатор. Таймаут прохода"},
    {9, u"Направление #2. Идентификатор. Доступ запрещен"},
    {10, u"Направление #2. Идентификатор. Доступ разрешен"},
    {11, u"Направление #2. Идентификатор. Таймаут прохода"},
    {12, u"Направление #1. Состояние прохода. Закрыт"},
    {13, u"Направление #1. Состояние прохода. Открыт"},
    {14, u"Направление #2. Состояние прохода. Закрыт"},
    {15, u"Направление #2. Состояние прохода. Открыт"}};

// ---- MRVT1 --------------------------------------------------------------------------------

const T_EVNT_TYPE MRVT1_T_LOG[] = {{0, u" "}, {1, u"Старт подсистемы"}};
// There is no subsystem start type here, so the changed time is type 1, while the QX and PLX
// clocks have it as type 2.
const T_EVNT_TYPE MRVT1_T_CLOCK[] = {{0, u" "}, {1, u"Время системы изменено"}};
const T_EVNT_TYPE MRVT1_T_BATTERY[] = {{0, u" "}, {1, u"Низкий уровень заряда батареи"}};
const T_EVNT_TYPE MRVT1_T_RESTART[] = {{0, u" "}, {1, u"Получен запрос на перезапуск"}};
const T_EVNT_TYPE MRVT1_T_PARAMS[] = {
    {0, u" "},
    {1, u"Произведен возврат значений рабочих параметров контроллера к заданным "
        u"заводом-изготовителем"}};
// One reader, so one type; the text carries no reader number, unlike PLX_T_READERS.
const T_EVNT_TYPE MRVT1_T_READERS[] = {{0, u" "}, {1, u"Считыватель. Получен номер идентификатора"}};
// Only MRVT1 has this group; it takes code 7 and moves the mode group to 8, which is 7 in MRVT2.
const T_EVNT_TYPE MRVT1_T_STATE[] = {
    {0, u" "},
    {1, u"Контроллер работает в составе сегмента сети Ethernet и находится на связи"}};
// Odd types are accepted registrations and even ones refused, exit before entry: type 4 is a
// refused entry.
const T_EVNT_TYPE MRVT1_T_MODE[] = {
    {0, u" "},
    {1, u"Регистрация выхода"},
    {2, u"Регистрация выхода. Запрос отклонен"},
    {3, u"Регистрация входа"},
    {4, u"Регистрация входа. Запрос отклонен"}};

// ---- MRVT2 --------------------------------------------------------------------------------

const T_EVNT_TYPE MRVT2_T_LOG[] = {{0, u" "}, {1, u"Старт подсистемы"}};
// A separate copy of the MRVT1 row: a text corrected in one family has to be corrected in the
// other by hand.
const T_EVNT_TYPE MRVT2_T_CLOCK[] = {{0, u" "}, {1, u"Время системы изменено"}};
const T_EVNT_TYPE MRVT2_T_BATTERY[] = {{0, u" "}, {1, u"Низкий уровень заряда батареи"}};
const T_EVNT_TYPE MRVT2_T_RESTART[] = {{0, u" "}, {1, u"Получен запрос на перезапуск"}};
const T_EVNT_TYPE MRVT2_T_PARAMS[] = {
    {0, u" "},
    {1, u"Произведен возврат значений рабочих параметров контроллера к заданным "
        u"заводом-изготовителем"}};
const T_EVNT_TYPE MRVT2_T_READERS[] = {{0, u" "}, {1, u"Считыватель. Получен номер идентификатора"}};
// Types 1 to 4: registrations by card; 5 to 8: the same made by fingerprint.
const T_EVNT_TYPE MRVT2_T_MODE[] = {
    {0, u" "},
    {1, u"Регистрация выхода"},
    {2, u"Регистрация выхода. Запрос отклонен"},
    {3, u"Регистрация входа"},
    {4, u"Регистрация входа. Запрос отклонен"},
    {5, u"Регистрация выхода"},
    {6, u"Регистрация выхода. Запрос отклонен"},
    {7, u"Регистрация входа"},
    {8, u"Регистрация входа. Запрос отклонен"}};

}  // namespace

// A group row: code, name, its types and their number.
#define EVNT_GROUP(code, name, types) {code, name, types, static_cast<DWORD>(std::size(types))}
// Fills index 0 so that group codes start at 1. With no types and a count of 0, GetEvntType gives
// nullptr for every type of this group and never touches the null pointer.
#define NO_EVNT_GROUP {0, u"no event", nullptr, 0}

// Rows must stand in the order of their codes, since GetEvntGroup indexes by the code and does not
// search for it. The array size comes from the constant: one row too many does not compile, while
// a missing one leaves a zeroed row with a null name at the end. Change the constant and the table
// together.
const T_EVNT_GROUP EvntGroups_QX[NUM_OF_EVNT_GROUPS_QX] = {
    NO_EVNT_GROUP,
    EVNT_GROUP(1, u"Журнал событий", QX_T_LOG),
    EVNT_GROUP(2, u"Часы реального времени", QX_T_CLOCK),
    EVNT_GROUP(3, u"Батарея резервного питания", QX_T_BATTERY),
    EVNT_GROUP(4, u"Кнопка запроса на проход", QX_T_PASS_BTTN),
    EVNT_GROUP(5, u"Датчик двери", QX_T_DOOR_SENSOR),
    EVNT_GROUP(6, u"Датчик тревоги", QX_T_ALARM_SENSOR),
    EVNT_GROUP(7, u"Управление дверным замком", QX_T_LOCK),
    EVNT_GROUP(8, u"Перезапуск контроллера", QX_T_RESTART),
    EVNT_GROUP(9, u"Управление режимами работы контроллера", QX_T_MODE),
    EVNT_GROUP(10, u"Считыватели", QX_T_READERS),
    EVNT_GROUP(11, u"Контроль системных ошибок", QX_T_SYS_ERR),
    EVNT_GROUP(12, u"Хранение рабочих параметров контроллера", QX_T_PARAMS),
    EVNT_GROUP(13, u"Хранение идентификаторов с типом \"мастер\"", QX_T_IDS),
    EVNT_GROUP(14, u"Хранение идентификаторов с типом \"блокирующий\"", QX_T_IDS),
    EVNT_GROUP(15, u"Хранение идентификаторов с типом \"пользовательский\"", QX_T_IDS),
    EVNT_GROUP(16, u"Антипассбэк", QX_T_CHECK_PASS),
    EVNT_GROUP(17, u"Расписания рабочего времени", QX_T_TIME_TABLES),
};

// Codes have a meaning only within their family: group 4 is the controller restart here but the
// pass request button in QX, where the restart is group 8. A code therefore has to be looked up
// together with its device type.
const T_EVNT_GROUP EvntGroups_PLX[NUM_OF_EVNT_GROUPS_PLX] = {
    NO_EVNT_GROUP,
    EVNT_GROUP(1, u"Журнал событий", PLX_T_LOG),
    EVNT_GROUP(2, u"Часы реального времени", PLX_T_CLOCK),
    EVNT_GROUP(3, u"Батарея резервного питания", PLX_T_BATTERY),
    EVNT_GROUP(4, u"Перезапуск контроллера", PLX_T_RESTART),
    EVNT_GROUP(5, u"Хранение рабочих параметров контроллера", PLX_T_PARAMS),
    EVNT_GROUP(6, u"Считыватели", PLX_T_READERS),
    EVNT_GROUP(7, u"Хранение идентификаторов с типом \"пользовательский\"", PLX_T_IDS),
    EVNT_GROUP(8, u"Информирование о состоянии двери", PLX_T_DOOR),
    EVNT_GROUP(9, u"События входа \"Тревога АУПС\"", PLX_T_FIRE_INPUT),
    EVNT_GROUP(10, u"Информирование о состоянии прохода", PLX_T_PASS),
    EVNT_GROUP(11, u"События входа \"Запрос прохода\"", PLX_T_PASS_INPUT),
};

// Groups 1 to 5 match PLX in code and types. Then the order changes: identifiers are 6 and readers
// 7, the reverse of PLX, and passage is group 8 with ZRG's own sixteen rows instead of the six of
// PLX_T_PASS.
const T_EVNT_GROUP EvntGroups_ZRG[NUM_OF_EVNT_GROUPS_ZRG] = {
    NO_EVNT_GROUP,
    EVNT_GROUP(1, u"Журнал событий", PLX_T_LOG),
    EVNT_GROUP(2, u"Часы реального времени", PLX_T_CLOCK),
    EVNT_GROUP(3, u"Батарея резервного питания", PLX_T_BATTERY),
    EVNT_GROUP(4, u"Перезапуск контроллера", PLX_T_RESTART),
    EVNT_GROUP(5, u"Хранение рабочих параметров контроллера", PLX_T_PARAMS),
    EVNT_GROUP(6, u"Хранение идентификаторов с типом \"пользовательский\"", PLX_T_IDS),
    EVNT_GROUP(7, u"Считыватели", PLX_T_READERS),
    EVNT_GROUP(8, u"Информирование о состоянии прохода", ZRG_T_PASS),
};

// The first six groups have the same codes and names as in MRVT2; the two tables part at code 7.
const T_EVNT_GROUP EvntGroups_MRVT1[NUM_OF_EVNT_GROUPS_MRVT1] = {
    NO_EVNT_GROUP,
    EVNT_GROUP(1, u"Журнал событий", MRVT1_T_LOG),
    EVNT_GROUP(2, u"Часы реального времени", MRVT1_T_CLOCK),
    EVNT_GROUP(3, u"Батарея резервного питания", MRVT1_T_BATTERY),
    EVNT_GROUP(4, u"Перезапуск контроллера", MRVT1_T_RESTART),
    EVNT_GROUP(5, u"Хранение рабочих параметров контроллера", MRVT1_T_PARAMS),
    EVNT_GROUP(6, u"Считыватели", MRVT1_T_READERS),
    EVNT_GROUP(7, u"Общее состояние контроллера", MRVT1_T_STATE),
    EVNT_GROUP(8, u"Управление режимами работы контроллера", MRVT1_T_MODE),
};

// In group 7 types 5 to 8 repeat the texts of 1 to 4, each four higher: 6 reads the same as 2. The
// text alone does not tell card from fingerprint; the type number does.
const T_EVNT_GROUP EvntGroups_MRVT2[NUM_OF_EVNT_GROUPS_MRVT2] = {
    NO_EVNT_GROUP,
    EVNT_GROUP(1, u"Журнал событий", MRVT2_T_LOG),
    EVNT_GROUP(2, u"Часы реального времени", MRVT2_T_CLOCK),
    EVNT_GROUP(3, u"Батарея резервного питания", MRVT2_T_BATTERY),
    EVNT_GROUP(4, u"Перезапуск контроллера", MRVT2_T_RESTART),
    EVNT_GROUP(5, u"Хранение рабочих параметров контроллера", MRVT2_T_PARAMS),
    EVNT_GROUP(6, u"Считыватели", MRVT2_T_READERS),
    EVNT_GROUP(7, u"Управление режимами работы контроллера", MRVT2_T_MODE),
};

#undef EVNT_GROUP
#undef NO_EVNT_GROUP

// Returns a pointer into a constant table that lives as long as the program, so the caller must
// not free it. The count includes the row for group 0, so a loop over the real groups starts at 1.
const T_EVNT_GROUP* GetEvntGroups(DWORD devType, DWORD* pNumOfGroups) {
  const T_EVNT_GROUP* p = nullptr;
  DWORD n = 0;
  switch (devType) {
    case DEV_TYPE_QX_RS485:
    // QX devices share one table whether they are connected by RS-485 or UDP.
    case DEV_TYPE_QX_UDP: p = EvntGroups_QX; n = NUM_OF_EVNT_GROUPS_QX; break;
    case DEV_TYPE_PLX_UDP: p = EvntGroups_PLX; n = NUM_OF_EVNT_GROUPS_PLX; break;
    case DEV_TYPE_ZRG_UDP: p = EvntGroups_ZRG; n = NUM_OF_EVNT_GROUPS_ZRG; break;
    case DEV_TYPE_MRVT1_UDP: p = EvntGroups_MRVT1; n = NUM_OF_EVNT_GROUPS_MRVT1; break;
    case DEV_TYPE_MRVT2_UDP: p = EvntGroups_MRVT2; n = NUM_OF_EVNT_GROUPS_MRVT2; break;
    default: break;
  }
  // The count is written for an unknown device type too, as 0 beside the null result, so a loop
  // bounded by it does not run. A caller that does not need the count may pass nullptr.
  if (pNumOfGroups) *pNumOfGroups = n;
  return p;
}

const T_EVNT_GROUP* GetEvntGroup(DWORD devType, DWORD group) {
  DWORD n = 0;
  const T_EVNT_GROUP* p = GetEvntGroups(devType, &n);
  // Codes are unsigned, so one upper bound is enough: a negative number converted to DWORD becomes
  // huge and gives nullptr. An unknown device type is stopped by p before the index is used.
  return p && group < n ? &p[group] : nullptr;
}

// Goes from device type to group to type, and nullptr means that one of the three is unknown.
// Callers must test for it, as event numbers outside the tables end up here.
const T_EVNT_TYPE* GetEvntType(DWORD devType, DWORD group, DWORD type) {
  const T_EVNT_GROUP* g = GetEvntGroup(devType, group);
  // The count includes the placeholder row. ZRG group 8 has 16 rows, so type 15 gives the last one
  // and type 16 nullptr; type 0 gives the blank text, not nullptr.
  return g && type < g->NumOfTypes ? &g->pTypes[type] : nullptr;
}
