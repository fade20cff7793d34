// The access-object tree and its records (see hw_ao.h).
#include "prj/dataexch/hw_ao.h"

#include <cstring>

C_TREE_LIST AO_Tree(OnDelAO);

T_ELEM_AP_DEV::T_ELEM_AP_DEV() {
  std::memset(static_cast<void*>(&Data), 0, sizeof Data);
}

T_ELEM_AO::T_ELEM_AO() : list_AP(nullptr), cnt_PG(0) {}

void OnDelAO(LIST_ELEM* pE) {
  if (pE) static_cast<T_ELEM_AO*>(pE)->list_AP.Clear();
}
