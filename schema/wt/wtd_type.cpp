// The loaded deviation type list and its lookups.
#include "wtd_type.h"

std::vector<T_WTD_TYPE> WTD_TypeList;

const std::vector<T_WTD_TYPE>& WTD_GetTypes() { return WTD_TypeList; }

const T_WTD_TYPE* WTD_FindType(std::int32_t id) {
  int i = WTD_TypeIndex(id);
  return i < 0 ? nullptr : &WTD_TypeList[std::size_t(i)];
}

int WTD_TypeIndex(std::int32_t id) {
  if (!id) return -1;  // a stored type always has an ID
  for (std::size_t i = 0; i < WTD_TypeList.size(); i++) {
    if (WTD_TypeList[i].ID == id) return int(i);
  }
  return -1;
}

std::vector<std::string> WTD_TypeTags() {
  std::vector<std::string> tags;
  tags.reserve(WTD_TypeList.size());
  for (const T_WTD_TYPE& t : WTD_TypeList) tags.push_back(t.TAG);
  return tags;
}
