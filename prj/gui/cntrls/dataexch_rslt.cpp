// Texts of the exchange result codes (see dataexch_rslt.h).
#include "prj/gui/cntrls/dataexch_rslt.h"

#include "platform/base/codepage.h"

// Maps exchange result codes to user texts by position, so the order has to match DATA_EXCH_RSLT
// entry for entry. A new code needs its text at the same index and a larger DATA_EXCH_RSLT_COUNT;
// a missing entry at the end would compile and leave a null pointer.
const WCHAR* const TXT_DATA_EXCH_RSLT[DATA_EXCH_RSLT_COUNT] = {
    u"OK",
    u"DATA_EXCH_TERM",
    u"DATA_EXCH_PENDING",
    u"Сервер занят.\r\nПовторите запрос позже.",
    u"Сервер занят.\r\nПовторите запрос позже.",
    u"Неправильный логин или пароль",
    u"Ошибка обмена данными с сервером",
    u"INT_ERR",
    u"ERR_WSA",
    u"UDP_INIT",
    u"UDP_ERR",
    u"LOAD_CNFG",
    u"LOAD_DATA",
    u"Нет ответа от сервера",
    u"Ошибка при обращении к БД",
    u"Ошибка пользователя",
    u"Ошибка обмена данными с устройством. (Ошибка при выполнении команды).\r\nОбратитесь к администратору системы.",
    u"Ошибка обмена данными с устройством. (HW_SYNCH_ERR).\r\nОбратитесь к администратору системы.",
    u"ALREADY_EXISTS",
    u"WRONG_DATA.\r\nОбратитесь к администратору системы.",
    u"NO_DATA.\r\nОбратитесь к администратору системы.",
    u"DATA_EXCH_ERR_NO_PZ. Возможно конфигурация разрешений прохода не активирована.\r\nОбратитесь к администратору системы.",
    u"Ошибка файловой системы.\r\nОбратитесь к администратору системы.",
    u"Ошибка авторизации клиента.\r\nОбратитесь к администратору системы.",
    u"Версии клиента и сервера не совпадают. \r\nОбновите ПО.",
};

const WCHAR TXT_UNKNOWN_ERROR[] = u"UNKNOWN_ERROR";

// Takes an int so that negative values can be caught as well: 24 gives the last text, while -1 and
// 25 give the fallback. The result is never null while the table is full.
const WCHAR* DataExchRsltText(int code) {
  return (code >= 0 && code < DATA_EXCH_RSLT_COUNT) ? TXT_DATA_EXCH_RSLT[code] : TXT_UNKNOWN_ERROR;
}

std::string DataExchRsltTextA(int code) { return Cp1251FromUtf16(DataExchRsltText(code)); }
