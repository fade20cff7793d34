// The records of the oldest data generation as the converter holds them: the device records
// of every family, the hardware-configuration tree element, the pass zone with its devices
// (all three also the byte images of the generation's list files), and the person group
// with its zone entries (built from table PG, kept in memory only).
//
// The device records share the system's blocks (prj/hw/inc/dev_data.h): the common part
// Data at 16 and the family's DevData at 80, each 16 bytes before where the system's
// records hold them. Every link is a 4-byte slot of the list layer.
#pragma once

#include <cstddef>
#include "dev_data.h"
#include "list_0.h"

// Zone types (EDT and Data.Type of a pass zone).
constexpr LONG PZ_TYPE_FRESH = 1000;
constexpr LONG PZ_TYPE_WHOLE_OBJECT = 1001;  // "Весь объект / все точки доступа"
constexpr LONG PZ_TYPE_ALLOWED_ALL = 1002;   // "Разрешено всем"
constexpr LONG PZ_TYPE_LOCATION = 1008;      // the zone of one location (Data.iAO)

constexpr DWORD HW_CNFG_IT_LOCATION_0 = 0;   // EDT of a location of the configuration tree

// ---- device records ------------------------------------------------------------------

// The common part of every device record: Data as the system's, four run-time words.
struct T_DEV_DATA_0 : LIST_ELEM_0 {
  T_DEV_COMMON Data;   // iE = device id in its list, EDT = Data.Type = DEV_TYPE
  DWORD RunTime[4];    // never converted; the first two cleared for a bound device
  T_DEV_DATA_0() : RunTime{} {}
};
static_assert(sizeof(T_DEV_DATA_0) == 80);

struct T_DEV_DATA_QX_RS485_0 : T_DEV_DATA_0 {
  T_QX_RS485_DEV_DATA DevData;
  T_DEV_DATA_QX_RS485_0() { Data.Type = DEV_TYPE_QX_RS485; }
};
struct T_DEV_DATA_QX_UDP_0 : T_DEV_DATA_0 {
  T_QX_UDP_DEV_DATA DevData;
  T_DEV_DATA_QX_UDP_0() { Data.Type = DEV_TYPE_QX_UDP; }
};
struct T_DEV_DATA_PLX_0 : T_DEV_DATA_0 {
  T_PLX_DEV_DATA DevData;
  T_DEV_DATA_PLX_0() { Data.Type = DEV_TYPE_PLX_UDP; }
};
struct T_DEV_DATA_ZRG_0 : T_DEV_DATA_0 {
  T_ZRG_DEV_DATA DevData;
  T_DEV_DATA_ZRG_0() { Data.Type = DEV_TYPE_ZRG_UDP; }
};
// An ETH converter; a channel slot's pDevData holds a T_DEV_DATA_QX_UDP_0 (EthSlotDev).
struct T_DEV_DATA_ETH_0 : T_DEV_DATA_0 {
  T_ETH_DEV_DATA DevData;
  T_DEV_DATA_ETH_0() { Data.Type = DEV_TYPE_ETH_UDP; }
};
// A serial port: the head and a body the converter keeps and never reads.
struct T_ELEM_COM_0 : LIST_ELEM_0 {
  BYTE Body[1220];
  T_ELEM_COM_0() : Body{} {}
};
static_assert(sizeof(T_DEV_DATA_QX_RS485_0) == 308 && sizeof(T_DEV_DATA_QX_UDP_0) == 336);
static_assert(sizeof(T_DEV_DATA_PLX_0) == 216 && sizeof(T_DEV_DATA_ZRG_0) == 240);
static_assert(sizeof(T_DEV_DATA_ETH_0) == 736 && sizeof(T_ELEM_COM_0) == 1236);

// The QX_UDP record a channel slot of an ETH converter is bound to.
inline T_DEV_DATA_QX_UDP_0* EthSlotDev(const T_QX_DEV_REF<T_DEV_DATA_QX_UDP>& slot) {
  return static_cast<T_DEV_DATA_QX_UDP_0*>(ListElemFromHandle(slot.pDevData.h));
}
inline void SetEthSlotDev(T_QX_DEV_REF<T_DEV_DATA_QX_UDP>& slot, T_DEV_DATA_QX_UDP_0* pDev) {
  slot.pDevData.h = ListElemHandle(pDev);
}

// ---- hardware-configuration tree and pass zones ---------------------------------------

struct T_ELEM_PZ_0;

// By EDT: an access point's device (1 to 4), or a location's pass zone (0).
union T_AP_DATA_0 {
  struct {
    LONG iDev;                        // iE of the device in the list of its type
    LINK_SLOT<T_DEV_DATA_0> pDev;     // stored: 0 or -1 = no device, other = bound
  } Dev;
  struct {
    LONG iPZ;                         // iE of the location's zone of type 1008
    LINK_SLOT<T_ELEM_PZ_0> pPZ;
  } PZ;
};
static_assert(sizeof(T_AP_DATA_0) == 8);

// A location (EDT 0) or an access point (EDT = DEV_TYPE 1 to 4), Data\HW_AP.dat.
struct T_ELEM_AP_0 : T_TREE_ELEM_0 {
  T_AP_DATA_0 uData;
  T_ELEM_AP_0() : uData{} {}
};
static_assert(sizeof(T_ELEM_AP_0) == 324);

// One device of a zone (Data\PZ.dat after the zones; the groups' zone blobs).
struct T_PZ_DEV_0 : LIST_ELEM_0 {
  LINK_SLOT<T_DEV_DATA_0> pDev;  // the device record
  DWORD MRV_type;                // the device's working-time role in the zone
  DWORD Rsrv[2];
  T_PZ_DEV_0() : MRV_type(0), Rsrv{} { pDev = nullptr; }
};
static_assert(sizeof(T_PZ_DEV_0) == 32);

struct T_PZ_DATA_0 {
  LONG iAO;           // type 1008: iE of the zone's location; else 0
  LONG Type;          // zone type, equal to EDT
  C_LIST_0 DevList;   // T_PZ_DEV_0; stored with the record as a stale image
  T_PZ_DATA_0();
};

// A pass zone, Data\PZ.dat.
struct T_ELEM_PZ_0 : T_TREE_ELEM_0 {
  T_PZ_DATA_0 Data;
};
static_assert(sizeof(T_ELEM_PZ_0) == 348);

// Where a record of each type holds the serial number that FindBySN compares.
constexpr DWORD SN_AT_QX_UDP_0 = 80;   // DevData.Vals.SN
constexpr DWORD SN_AT_PLX_0 = 160;     // DevData.Vals_PLX_CONN.SN
constexpr DWORD SN_AT_ZRG_0 = 184;     // DevData.Vals_ZRG_CONN.SN
constexpr DWORD SN_AT_MRVT_0 = 132;    // the terminal connection's SN, DevData + 52
constexpr DWORD SN_AT_ETH_0 = 680;     // DevData.Vals.SN

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(T_DEV_DATA_QX_UDP_0, DevData.Vals.SN) == SN_AT_QX_UDP_0);
static_assert(offsetof(T_DEV_DATA_PLX_0, DevData.Vals_PLX_CONN.SN) == SN_AT_PLX_0);
static_assert(offsetof(T_DEV_DATA_ZRG_0, DevData.Vals_ZRG_CONN.SN) == SN_AT_ZRG_0);
static_assert(offsetof(T_DEV_DATA_ETH_0, DevData.Vals.SN) == SN_AT_ETH_0);
static_assert(sizeof(T_DEV_DATA_0) + offsetof(T_MRVT_DEV_DATA, Vals_MRVT_CONN) == SN_AT_MRVT_0);
static_assert(offsetof(T_DEV_DATA_0, Data) == 16 && offsetof(T_DEV_DATA_0, RunTime) == 64);
static_assert(offsetof(T_DEV_DATA_QX_UDP_0, DevData) == 80 && offsetof(T_DEV_DATA_ETH_0, DevData) == 80);
static_assert(offsetof(T_DEV_DATA_QX_RS485_0, DevData) + offsetof(T_QX_RS485_DEV_DATA, DoorSensorUsed) == 304);
static_assert(offsetof(T_DEV_DATA_QX_UDP_0, DevData) + offsetof(T_QX_UDP_DEV_DATA, DoorSensorUsed) == 332);
static_assert(offsetof(T_DEV_DATA_QX_UDP_0, DevData) + offsetof(T_QX_UDP_DEV_DATA, Vals_QX_ETH_CONN) +
                  offsetof(T_VALS_QX_ETH_CONN, I_DEV) == 168);
static_assert(offsetof(T_DEV_DATA_ETH_0, DevData) + offsetof(T_ETH_DEV_DATA, Vals) == 680);
static_assert(offsetof(T_DEV_DATA_ZRG_0, DevData) + offsetof(T_ZRG_DEV_DATA, Vals_ZRG_CONN) == 184);
static_assert(offsetof(T_DEV_DATA_PLX_0, DevData) + offsetof(T_PLX_DEV_DATA, Vals_PLX_CONN) == 160);
static_assert(offsetof(T_ELEM_AP_0, uData) == 316 && offsetof(T_PZ_DEV_0, pDev) == 16);
static_assert(offsetof(T_PZ_DEV_0, MRV_type) == 20);
static_assert(offsetof(T_ELEM_PZ_0, Data) == 316 && offsetof(T_PZ_DATA_0, DevList) == 8);
#pragma GCC diagnostic pop

// ---- person groups (in memory only) -----------------------------------------------------

constexpr int PG_MRV_OBJS_SIZE_0 = 8192;  // the working-time text and its terminator

// One zone entry of a group: the zone, its two halves of the packed value, its devices.
struct T_ELEM_PG_PZ_0 : T_TREE_ELEM {
  LINK_SLOT<T_ELEM_PZ_0> pData;  // the zone of List_PZ_0
  DWORD Rsrv;
  LONG PrmLo;                    // low 16 bits of the entry's third value
  C_LIST_0 DevList;              // T_PZ_DEV_0
  LONG PrmHi;                    // high 16 bits
  T_ELEM_PG_PZ_0();
};

struct T_PG_DATA_0 {
  DWORD ID;              // PG.ID
  DWORD db_parent_id;    // PG.ID_PARENT; 0 for a root
  LONG Type;             // PG.TYPE, equal to EDT
  LONG cnt_PZ;           // PG.CNT_PZ
  LONG cnt_P;            // staff rows of the group
  C_LIST_0 list_PZ;      // T_ELEM_PG_PZ_0, from LST_PZ
  C_LIST_0 Lists[4];     // never filled
  char MRV_Objs[PG_MRV_OBJS_SIZE_0];  // the text of MRV_OBJS, zero-terminated
  DWORD MRV_Objs_len;
  DWORD Rsrv0;
  LONG db_wt_id;         // PG.ID_WT_SCHEDULE
  DWORD Rsrv1;
  T_PG_DATA_0();
};

struct T_ELEM_PG_0 : T_TREE_ELEM_0 {
  T_PG_DATA_0 Data;
};

// The delete callbacks that free what copies of these records own once a list holds them
// (byte copies run no destructor): a zone's devices, a group's zone entries and theirs.
void OnDelPZ_0(LIST_ELEM* pE);
void OnDelPG_0(LIST_ELEM* pE);
void OnDelPG_PZ_0(LIST_ELEM* pE);
