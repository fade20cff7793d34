// Deviation type store: loading the program's type list (WTD_TypeList, wtd_type.h) from
// WTD_TYPE with the "ru-RU" texts of WTD_TYPE_TXT, and saving one type with its text row.
// GUI thread only; not re-entrant.
#pragma once

#include "wtd_type.h"

constexpr std::size_t WTD_TYPE_CODE_LEN = 8;   // characters stored of CODE
constexpr std::size_t WTD_TYPE_NAME_LEN = 64;  // and of NAME

// Replaces the loaded list (cleared first) in SORT, then ID order. After a failure the list
// holds the rows read before it.
bool WTD_Types_Load();
// ID 0 inserts the type after every other (largest SORT + 1) with the tag "USER_" + its new
// ID; another ID updates IS_EXCUSED, CLR, ACTIVE and the text row (created when missing).
// TAG, SORT and the creation columns never change. The loaded list is not refreshed.
bool WTD_Types_Save(const T_WTD_TYPE& t);
