// The access-object tree of the hardware configuration: access objects (locations) with
// their access points, each point bound to one device record. The records are also the
// image of the older Data\HW_AO.dat file, so the layouts are the 32-bit images byte for
// byte. Declared here, below the configuration load, because the hardware files read and
// write the tree; the load, the links and the detaching of devices build on it.
#pragma once

#include <cstddef>
#include "prj/hw/inc/dev_data.h"
#include "prj/funct/list.h"

constexpr DWORD HW_CNFG_IT_LOCATION = 0;  // EDT of an access object

struct T_ELEM_AO;

// The data part of an access point.
struct T_AP_DEV_DATA {
  LONG cnt_PG_AO;                 // count kept with the point and stored in the files
  DWORD iDev;                     // iE of the device record in its family's list; 0 none
  LINK_SLOT<T_DEV_DATA> pDev;     // the device record, or null
  DWORD iAO;                      // iE of the owning access object
  LINK_SLOT<T_ELEM_AO> pAO;       // the owning access object, or null
};
static_assert(sizeof(T_AP_DEV_DATA) == 20);

// An access point; its EDT is the DEV_TYPE of its device.
struct T_ELEM_AP_DEV : T_TREE_ELEM {
  T_AP_DEV_DATA Data;
  T_ELEM_AP_DEV();
};
static_assert(sizeof(T_ELEM_AP_DEV) == 352);

// An access object; its access points are the records of list_AP, whose next id is
// written to the JSON file as "Ind_AP".
struct T_ELEM_AO : T_TREE_ELEM {
  C_LIST list_AP;  // T_ELEM_AP_DEV records, no delete callback
  LONG cnt_PG;     // person groups whose permissions include the object
  T_ELEM_AO();
};
static_assert(sizeof(T_ELEM_AO) == 360);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(T_ELEM_AP_DEV, Data) == 332);
static_assert(offsetof(T_ELEM_AO, list_AP) == 332 && offsetof(T_ELEM_AO, cnt_PG) == 356);
#pragma GCC diagnostic pop

// The delete callback of AO_Tree: frees the object's access points.
void OnDelAO(LIST_ELEM* pE);

// The access-object tree (delete callback OnDelAO).
extern C_TREE_LIST AO_Tree;
