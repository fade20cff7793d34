// The readers of the generation-0 data: the six device list files, the hardware
// configuration tree Data\HW_AP.dat with its links to the devices, the pass zones of
// Data\PZ.dat and the person groups of table PG with their staff counts and blobs. They fill
// the nine global lists below, which live for the whole run, and only read: no file or blob
// is written here. The converter calls LoadHW_Cnfg_0, LoadPZ_0 and LoadPG_0 once each, in
// this order, after InitWorkDirs, the log's opening and the attach.
//
// A reader that returns false has logged why; what it read stays, but no link in it holds a
// value of the process that wrote the data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ibase.h>
#include "rec_0.h"
#include "u_db.h"

class DEV_DATA_LIST_0 : public C_LIST_0 {
 public:
  DEV_DATA_LIST_0() : C_LIST_0(nullptr) {}
  ~DEV_DATA_LIST_0() {}

  // The first device from pStart (itself included, null gives null), or from the head,
  // whose serial number is SN, by the element's own EDT: QX_UDP its Vals.SN only, PLX and
  // ZRG their connection's SN, MRVT terminals the word at DevData + 52, ETH its Vals.SN;
  // other types never match, nor does a field beyond the element's size.
  T_DEV_DATA_0* FindBySN(DWORD SN) const { return FindBySN(SN, GetFirst()); }
  T_DEV_DATA_0* FindBySN(DWORD SN, LIST_ELEM* pStart) const;

  // The device list file of the type (1 to 4, 7, 8) with its record size; a null file is
  // an empty list and true. An ETH converter's channel slots come back unbound.
  bool LoadDat(std::FILE* pF, DWORD type);
};
static_assert(sizeof(DEV_DATA_LIST_0) == 24);

extern DEV_DATA_LIST_0 DevList_COM_0;
extern DEV_DATA_LIST_0 DevList_ETH_0;
extern DEV_DATA_LIST_0 DevList_QX_RS485_0;
extern DEV_DATA_LIST_0 DevList_QX_UDP_0;
extern DEV_DATA_LIST_0 DevList_PLX_0;
extern DEV_DATA_LIST_0 DevList_ZRG_0;
extern C_TREE_LIST_0 Tree_AP_0;   // T_ELEM_AP_0
extern C_LIST_0 List_PZ_0;        // T_ELEM_PZ_0
extern C_TREE_LIST_0 Tree_PG_0;   // T_ELEM_PG_0

// The device list of a type 1 to 4; null for any other.
DEV_DATA_LIST_0* DevList0OfType(DWORD type);
// The record size of a generation-0 device type (1 to 4, 7, 8); 0 for any other.
DWORD DevRecSize_0(DWORD type);

// Empties and reads the six device lists (a file that cannot be opened is logged and its
// list stays empty), then logs the counts. False when an opened file cannot be read whole,
// or holds the records of the current form (already converted data).
bool LoadHW_list_0();
// Empties Tree_AP_0, reads the device lists, binds the ETH channel slots to their QX_UDP
// controllers, reads Data\HW_AP.dat and binds every access point to its device. False when
// a list or the tree file cannot be read (a missing tree file is logged and reads as empty).
bool LoadHW_Cnfg_0();
// Reads Data\PZ.dat into List_PZ_0, binds the zones' devices and the locations of the zones
// of type 1008; without zones, the two default zones. False when the file cannot be read whole.
bool LoadPZ_0();
// Reads every row of PG into Tree_PG_0 (each group under its parent, whatever order the rows
// come in), then per group its staff count and the blobs MRV_OBJS and LST_PZ. False at the
// first failed step.
bool LoadPG_0();

// The row and blob callbacks of LoadPG_0.
void GetRowData_PG_0(XSQLVAR* first);
void GetRowData_PersoneeCount_0(T_DB_TBL_FIELD* first, void* pE_PG);
bool ReadPG_MRV_Data_0(isc_blob_handle* blob, void* pE_PG, std::int32_t);
bool ReadPG_PZ_Data_0(isc_blob_handle* blob, void* pE_PG, std::int32_t);
