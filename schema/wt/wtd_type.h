// Deviation types: the record T_WTD_TYPE and the program's loaded type list with its
// lookups. A type's position in the list is its index in every table of the overlap rule
// set built for the list's tags. The list is filled by the type store's load; read on the
// GUI thread without locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

struct T_WTD_TYPE {
  std::int32_t ID = 0;
  std::string TAG;      // the rules key ("VACATION", "USER_17")
  std::u16string CODE;  // short code of the cells (ru-RU)
  std::u16string NAME;  // name (ru-RU)
  COLORREF CLR = 0;     // 0x00BBGGRR
  bool IS_EXCUSED = true;
  bool ACTIVE = true;
};

// The loaded type list in load order (SORT, then ID).
extern std::vector<T_WTD_TYPE> WTD_TypeList;

const std::vector<T_WTD_TYPE>& WTD_GetTypes();
// The element with that ID, or null; valid until the list is loaded again.
const T_WTD_TYPE* WTD_FindType(std::int32_t id);
// Position of the element with that ID, or -1.
int WTD_TypeIndex(std::int32_t id);
// The TAGs in list order (the tag list of the rules).
std::vector<std::string> WTD_TypeTags();
