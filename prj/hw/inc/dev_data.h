// Device types and device records: every device the system knows is one fixed-size record
// in the global list of its type. The records are also the image of the legacy hardware
// list files (Data\HW_<kind>.dat), so each layout below is the 32-bit image byte for byte;
// link fields are the lists' 4-byte slots and mean nothing when read back from a file
// (the hardware configuration load rebuilds them).
//
// Wardesk and Server hold the same eight lists; the lists take no lock of their own.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdio>
#include "list.h"
#include "platform/base/wintypes.h"

static_assert(std::endian::native == std::endian::little, "the record images are little-endian");

// ---- device types ---------------------------------------------------------------------

enum DEV_TYPE : DWORD {
  DEV_TYPE_UNDEFINED = 0,
  DEV_TYPE_QX_RS485 = 1,    // QX controller on the RS485 line of a COM port
  DEV_TYPE_QX_UDP = 2,      // QX controller on a channel of an ETH converter
  DEV_TYPE_PLX_UDP = 3,
  DEV_TYPE_ZRG_UDP = 4,
  DEV_TYPE_MRVT1_UDP = 5,
  DEV_TYPE_MRVT2_UDP = 6,
  DEV_TYPE_ETH_UDP = 7,     // Ethernet to RS485 converter with 3 channels
  DEV_TYPE_COM_PORT = 8,    // serial port carrying up to 16 QX controllers
};
constexpr int NUM_OF_DEV_TYPES = 9;

// Names of the types: JSON device-type texts, event table suffixes, log lines.
extern const char DevTypeTxt[NUM_OF_DEV_TYPES][32];

// ---- value slots and blocks --------------------------------------------------------------

constexpr DWORD DEV_VAL_NONE = 0xFFFFFFFFu;

// An IPv4 address a.b.c.d as the records hold it: network order, a first in memory.
constexpr DWORD DEV_IPV4(BYTE a, BYTE b, BYTE c, BYTE d) {
  return static_cast<DWORD>(a) | (static_cast<DWORD>(b) << 8) | (static_cast<DWORD>(c) << 16) |
         (static_cast<DWORD>(d) << 24);
}

// One value: as last read from the device (or found by discovery), and the value typed for
// it that the device has not yet confirmed (the pending edit; the files keep Val only).
// -1 in either means none.
struct T_DEV_VAL {
  DWORD Val;
  DWORD NewVal;
  T_DEV_VAL() : Val(DEV_VAL_NONE), NewVal(DEV_VAL_NONE) {}
};
static_assert(sizeof(T_DEV_VAL) == 8);

// Connection block of the PLX, ZRG and MRVT records; addresses are IPv4 in network order.
struct T_VALS_CONN {
  T_DEV_VAL SN, IP_ADDR, IP_MASK, IP_GATEWAY, IP_PORT, IP_EVNT_DST_ADDR, IP_EVNT_DST_PORT;
};
static_assert(sizeof(T_VALS_CONN) == 56);

// Connection block of a QX controller behind an ETH converter.
struct T_VALS_QX_ETH_CONN {
  T_DEV_VAL SN;       // controller serial number
  T_DEV_VAL I_DEV;    // controller address on its RS485 channel
  T_DEV_VAL SN_ETH;   // serial number of the converter
  T_DEV_VAL IP_ADDR;  // the converter's IPv4 address
  T_DEV_VAL I_CH;     // channel index 0 to 2
};
static_assert(sizeof(T_VALS_QX_ETH_CONN) == 40);

struct T_VALS_QX {
  T_DEV_VAL SN, SW_VER, MODEL_NUM, BATTERY_STATE, TIME, LOCK_W_TIME, LOCK_MODE,
      ANTI_PASS_BACK_MODE, READER_FORMAT, CONTROLLER_MODE;
};
static_assert(sizeof(T_VALS_QX) == 80);

struct T_VALS_PLX {
  T_DEV_VAL SW_VER, MODEL_NUM, BATTERY_STATE, TIME, READER_FORMAT, LOCK_OPEN_W_TIME,
      ALARM_TIMEOUT, LOCK_TYPE, SENSOR_W_MODE, BEEPPER_W_MODE;
};
static_assert(sizeof(T_VALS_PLX) == 80);

struct T_VALS_ZRG {
  T_DEV_VAL SW_VER, MODEL_NUM, TIME, BATTERY_STATE, FILE_SYS_STATE, STORAGE_STATE, READER_FORMAT,
      INDICATOR_TYPE, PASS_TIMEOUT, PASS_TIMEOUT_USER, ADD_ZONE_ALARM_TIMEOUT, PASS_MODE_IN,
      PASS_MODE_OUT;
};
static_assert(sizeof(T_VALS_ZRG) == 104);

struct T_VALS_MRVT {
  T_DEV_VAL SW_VER, MODEL_NUM, TIME, BATTERY_STATE, READER_FORMAT, BEEPPER_MODE;
};
static_assert(sizeof(T_VALS_MRVT) == 48);

struct T_VALS_ETH {
  T_DEV_VAL SN, SW_VER, IP_ADDR, IP_MASK, IP_GATEWAY, IP_PORT, IP_DST_ADDR;
};
static_assert(sizeof(T_VALS_ETH) == 56);

// Connection of a QX controller on a serial line.
struct T_VALS_QX_RS485_CONN {
  LONG iDev;  // controller address 1 to 16
  LONG Port;  // COM port number
  DWORD SN;
  T_VALS_QX_RS485_CONN() : iDev(-1), Port(-1), SN(DEV_VAL_NONE) {}
};
static_assert(sizeof(T_VALS_QX_RS485_CONN) == 12);

// The QX time-table block: its words lie unaligned after the two bytes.
#pragma pack(push, 1)
struct T_QX_TT {
  BYTE State;
  BYTE NumOfchedules;
  DWORD Words[16];
  BYTE Rsrv[66];
  T_QX_TT() : State(0), NumOfchedules(0), Words{}, Rsrv{} {}
};
#pragma pack(pop)
static_assert(sizeof(T_QX_TT) == 132 && offsetof(T_QX_TT, Words) == 2 && offsetof(T_QX_TT, Rsrv) == 66);

// ---- device records ----------------------------------------------------------------------

struct T_ELEM_AP_DEV;  // the access point a device is attached to (hardware configuration)

// The part every device record shares (member Data).
struct T_DEV_COMMON {
  DWORD iAP;        // access-point element the device is attached to; 0 none
  DWORD SN;         // serial number
  DWORD Type;       // DEV_TYPE
  DWORD Reader_1;
  DWORD Reader_2;
  DWORD PassType;
  DWORD PZ_type;
  DWORD APT;
  DWORD MRV_type;
  BYTE bAttached;   // 1 while attached to an access point; never written to the JSON files
  BYTE Rsrv[3];
  DWORD iAO;        // access object; 0 none
  DWORD lLocation;
  T_DEV_COMMON();
};
static_assert(sizeof(T_DEV_COMMON) == 48 && offsetof(T_DEV_COMMON, bAttached) == 36 &&
              offsetof(T_DEV_COMMON, iAO) == 40);

// A device record: head, common part, access-point link; the family part follows.
struct T_DEV_DATA : T_ELEM_HEAD {
  T_DEV_COMMON Data;
  LINK_SLOT<T_ELEM_AP_DEV> pE_AP;  // null while detached
  T_DEV_DATA();
};
static_assert(sizeof(T_DEV_DATA) == 96);

// The family parts (member DevData of each record, from byte 96).
struct T_QX_RS485_DEV_DATA {
  T_VALS_QX Vals;
  T_VALS_QX_RS485_CONN Vals_QX_RS485_CONN;
  T_QX_TT TT;
  LONG DoorSensorUsed;
  T_QX_RS485_DEV_DATA() : DoorSensorUsed(-1) {}
};
struct T_DEV_DATA_QX_RS485 : T_DEV_DATA {
  T_QX_RS485_DEV_DATA DevData;
  T_DEV_DATA_QX_RS485();
};
static_assert(sizeof(T_DEV_DATA_QX_RS485) == 324);

struct T_QX_UDP_DEV_DATA {
  T_VALS_QX Vals;
  T_VALS_QX_ETH_CONN Vals_QX_ETH_CONN;
  T_QX_TT TT;
  LONG DoorSensorUsed;
  T_QX_UDP_DEV_DATA() : DoorSensorUsed(-1) {}
};
struct T_DEV_DATA_QX_UDP : T_DEV_DATA {
  T_QX_UDP_DEV_DATA DevData;
  T_DEV_DATA_QX_UDP();
};
static_assert(sizeof(T_DEV_DATA_QX_UDP) == 352);

struct T_PLX_DEV_DATA {
  T_VALS_PLX Vals;
  T_VALS_CONN Vals_PLX_CONN;
};
struct T_DEV_DATA_PLX : T_DEV_DATA {
  T_PLX_DEV_DATA DevData;
  T_DEV_DATA_PLX();
};
static_assert(sizeof(T_DEV_DATA_PLX) == 232);

struct T_ZRG_DEV_DATA {
  T_VALS_ZRG Vals;
  T_VALS_CONN Vals_ZRG_CONN;
};
struct T_DEV_DATA_ZRG : T_DEV_DATA {
  T_ZRG_DEV_DATA DevData;
  T_DEV_DATA_ZRG();
};
static_assert(sizeof(T_DEV_DATA_ZRG) == 256);

struct T_MRVT_DEV_DATA {
  DWORD LastCmdTick;  // tick of the last command to the terminal (100 ms pacing)
  T_VALS_MRVT Vals;
  T_VALS_CONN Vals_MRVT_CONN;
  T_MRVT_DEV_DATA() : LastCmdTick(0) {}
};
// MRVT1 and MRVT2 terminals; Type stays 0 until the record is added to a list.
struct T_DEV_DATA_MRVT : T_DEV_DATA {
  T_MRVT_DEV_DATA DevData;
};
static_assert(sizeof(T_DEV_DATA_MRVT) == 204);

constexpr int NUM_OF_ETH_CH = 3;
constexpr int MAX_QX_DEVS_ON_LINE = 16;

// One QX controller of a line: its serial number, address and record. The owning record
// gives the defaults.
template <class T_REC>
struct T_QX_DEV_REF {
  DWORD SN;
  DWORD iDev;
  LINK_SLOT<T_REC> pDevData;  // null when none
};
static_assert(sizeof(T_QX_DEV_REF<T_DEV_DATA_QX_UDP>) == 12);

// One converter channel and the controllers on it.
struct T_ETH_CH_DATA {
  DWORD NumOfQX_Devs;
  T_QX_DEV_REF<T_DEV_DATA_QX_UDP> QX_DevData[MAX_QX_DEVS_ON_LINE];
  T_ETH_CH_DATA();
};
static_assert(sizeof(T_ETH_CH_DATA) == 196);

struct T_ETH_DEV_DATA {
  DWORD arr_IP_DST_ADDR[NUM_OF_ETH_CH];  // event destination of each channel
  T_ETH_CH_DATA ChData[NUM_OF_ETH_CH];
  T_VALS_ETH Vals;
  T_ETH_DEV_DATA();
};
struct T_DEV_DATA_ETH : T_DEV_DATA {
  T_ETH_DEV_DATA DevData;
  T_DEV_DATA_ETH();
};
static_assert(sizeof(T_DEV_DATA_ETH) == 752);

// A serial port carrying QX controllers (no Data part).
struct T_ELEM_COM : T_ELEM_HEAD {
  LONG iPort;
  WCHAR FullName[512];
  T_QX_DEV_REF<T_DEV_DATA_QX_RS485> arr_QX_Dev[MAX_QX_DEVS_ON_LINE];
  T_ELEM_COM();
};
static_assert(sizeof(T_ELEM_COM) == 1264);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(T_DEV_DATA, Data) == 44 && offsetof(T_DEV_DATA, pE_AP) == 92);
static_assert(offsetof(T_DEV_DATA_QX_RS485, DevData) == 96 && offsetof(T_QX_RS485_DEV_DATA, Vals_QX_RS485_CONN) == 80 &&
              offsetof(T_QX_RS485_DEV_DATA, TT) == 92 && offsetof(T_QX_RS485_DEV_DATA, DoorSensorUsed) == 224);
static_assert(offsetof(T_DEV_DATA_QX_UDP, DevData) == 96 && offsetof(T_QX_UDP_DEV_DATA, Vals_QX_ETH_CONN) == 80 &&
              offsetof(T_QX_UDP_DEV_DATA, TT) == 120 && offsetof(T_QX_UDP_DEV_DATA, DoorSensorUsed) == 252);
static_assert(offsetof(T_DEV_DATA_PLX, DevData) == 96 && offsetof(T_PLX_DEV_DATA, Vals_PLX_CONN) == 80);
static_assert(offsetof(T_DEV_DATA_ZRG, DevData) == 96 && offsetof(T_ZRG_DEV_DATA, Vals_ZRG_CONN) == 104);
static_assert(offsetof(T_DEV_DATA_MRVT, DevData) == 96 && offsetof(T_MRVT_DEV_DATA, Vals) == 4 &&
              offsetof(T_MRVT_DEV_DATA, Vals_MRVT_CONN) == 52);
static_assert(offsetof(T_DEV_DATA_ETH, DevData) == 96 && offsetof(T_ETH_DEV_DATA, ChData) == 12 &&
              offsetof(T_ETH_DEV_DATA, Vals) == 600);
static_assert(offsetof(T_ELEM_COM, iPort) == 44 && offsetof(T_ELEM_COM, FullName) == 48 &&
              offsetof(T_ELEM_COM, arr_QX_Dev) == 1072);
#pragma GCC diagnostic pop

// Record size of a device type (1 to 8); 0 for any other.
DWORD DevRecSize(DWORD type);

// ---- device lists ------------------------------------------------------------------------

// Every list of devices is a DEV_DATA_LIST; its device operations are defined in
// dev_data.cpp.
using DEV_LIST = DEV_DATA_LIST;

extern DEV_LIST DevList_QX_RS485;
extern DEV_LIST DevList_QX_UDP;
extern DEV_LIST DevList_PLX;
extern DEV_LIST DevList_ZRG;
extern DEV_LIST DevList_MRVT1;
extern DEV_LIST DevList_MRVT2;
extern DEV_LIST DevList_ETH;
extern DEV_LIST DevList_COM_PORT;

// The global list of a type (1 to 8); null for any other.
DEV_LIST* DevListOfType(DWORD type);
// Removes the element from the global list of its EDT (types 1 to 8; others left alone).
void DelDevData(LIST_ELEM* pE);

// ---- fixed text tables -------------------------------------------------------------------

constexpr int NUM_OF_QX_MODES = 14;
constexpr int QX_MODE_TXT_LEN = 384;

// A QX controller mode as the controller page offers it.
struct T_QX_MODE_TXT {
  WCHAR Txt[QX_MODE_TXT_LEN];
  LONG Len;
  LONG Mark;  // 0: the selection list offers it; -1: it does not
};
extern T_QX_MODE_TXT QX_ModeTbl[NUM_OF_QX_MODES];
// Marks the modes 5 to 13 as not offered.
void InitQX_ModeTexts();

// A state of a QX event and its text.
struct T_EVNT_STATE_TXT {
  LONG Code;
  const WCHAR* Txt;
};
// The state texts of event type 1 of a QX event group, as InitEvntTexts sets them.
struct T_QX_EVNT_STATES {
  const T_EVNT_STATE_TXT* pStates;  // null when the group's type 1 has none
  LONG NumOfStates;
};
constexpr int NUM_OF_QX_EVNT_GROUPS = 18;
extern T_QX_EVNT_STATES QX_EvntType1States[NUM_OF_QX_EVNT_GROUPS];
// Gives event type 1 of the QX groups 2, 5, 6, 7, 8, 16 and 17 their state texts.
void InitEvntTexts();
