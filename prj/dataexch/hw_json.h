// The hardware configuration files: one JSON file per list in the work folder's Data
// folder ("vestral-hw-ao-1" for the access-object tree, "vestral-hw-com-1" for the serial
// ports, "vestral-hw-dev-1" for each device family), written whole through a temporary
// file moved over the old one, and read by a tolerant reader that skips what it does not
// know. Both programs read them; Wardesk writes them when the configuration is saved.
//
// A bad file (wrong tag or device type, broken syntax, an element that cannot be read)
// leaves its list empty, is logged "<name>: не разобрался" and gives -1; the file itself
// is never touched by a reader.
#pragma once

#include "platform/base/wintypes.h"
#include "prj/dataexch/datafiles.h"
#include "prj/dataexch/hw_ao.h"
#include "prj/hw/inc/dev_data.h"

// Kinds of value slot, which decide how a value is written.
enum DEV_VAL_KIND : int {
  DEV_VAL_NUM = 9,
  DEV_VAL_SN = 11,
  DEV_VAL_IP_ADDR = 13,   // written as a quoted dotted address, lowest byte first
  DEV_VAL_IP_PORT = 14,
  DEV_VAL_SW_VER = 15,
  DEV_VAL_MODEL_NUM = 16,
  DEV_VAL_TIMEOUT = 17,
  DEV_VAL_TIME = 18,
};

// The JSON key of one value slot of a value block; only the slot's Val is stored.
struct T_DEV_VAL_DESC {
  const char* Key;
  int Slot;
  int Kind;
};

// The family part a device list's records carry.
enum DEV_FAMILY_PART : int {
  DEV_PART_ETH,
  DEV_PART_QX_RS485,
  DEV_PART_QX_UDP,
  DEV_PART_PLX,
  DEV_PART_ZRG,
  DEV_PART_MRVT,
};

// One device list file.
struct T_DEV_LIST_DESC {
  int iFile;      // HW_DATA_FILE
  DWORD DevType;  // DEV_TYPE of its records
  DWORD RecSize;
  int Part;       // DEV_FAMILY_PART
};

// The descriptor of a device list file index (5 to 11), or null.
const T_DEV_LIST_DESC* GetDevListDesc(int iFile);

// Loading (1 loaded, 0 no file and the list untouched, -1 failure).
int LoadDevListFile(int iFile, DEV_LIST* pList);  // 4: serial ports; 5 to 11: devices
int LoadAO_Json();                                // Data\HW_AO.json into AO_Tree
int LoadComList_Json(DEV_LIST* pList);
int LoadDevList_Json(const T_DEV_LIST_DESC* pDesc, DEV_LIST* pList);

// Saving (true when the new file replaced the old one).
bool SaveHW_Json(int iFile, DEV_LIST* pList);     // 4: serial ports; 5 to 11: devices
bool SaveAO_Json();
bool SaveComList_Json(DEV_LIST* pList);
bool SaveDevList_Json(const T_DEV_LIST_DESC* pDesc, DEV_LIST* pList);
