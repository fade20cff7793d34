// Maintenance runs over the devices of every family: erasing one device's identifier store
// and pointing every device's event destination at a new address. They use the command
// layers of all families.
#include <cstring>
#include "dbg_assert.h"
#include "dev_sockets.h"
#include "eth_udp_dev.h"
#include "log.h"
#include "mrvt1_udp_dev.h"
#include "mrvt2_udp_dev.h"
#include "platform/base/clock.h"
#include "plx_udp_dev.h"
#include "qx_dev.h"
#include "zrg_udp_dev.h"

namespace {

// Sends maintenance commands to the devices of all families. A command goes to whatever address
// its family object was last given, so the code takes the family lock, sets the address, and only
// then sends. ClearDevStorage does this for one record, chosen by its type. HW_ReplaceDstIP walks
// the lists: converters are handled channel by channel, the other families through a table of
// functions that lets one loop serve them all. A changed device is restarted and waited for while
// the lock is still held.
constexpr BYTE kDstSlot = 2;              // the device's event destination slot
// Wait after a restart before the device is asked for its destination again.
constexpr DWORD kDevRestartMs = 5000;
constexpr DWORD kEthRestartMs = 8000;
// Channel m uses socket 5 + m, so channels 0, 1 and 2 are sockets 5, 6 and 7.
constexpr BYTE kEthChSock0 = 5;           // converter socket number of channel 0

bool ClearQX_UDP(const T_DEV_DATA_QX_UDP* r) {
  // The channel objects carry the converter's mutex, so the lock is taken on ETH_UDP_Dev even
  // though the device is a QX_UDP.
  cDevLock lock(ETH_UDP_Dev.hDevMtx, DEV_TYPE_QX_UDP, LT_ADD_CARD);
  if (lock.State != 1) return false;
  const T_VALS_QX_ETH_CONN& c = r->DevData.Vals_QX_ETH_CONN;
  // The channel index comes from the configuration: only channels 0 to 2 exist.
  if (c.I_CH.Val >= NUM_OF_ETH_CH) {
    LOG_MSSG("ClearDevStorage: channel %u of QX_UDP %010u out of range", c.I_CH.Val, r->Data.SN);
    return false;
  }
  _QX_UDP_DEV& ch = ETH_UDP_Dev.arr_QX_UDP_Devs[c.I_CH.Val];
  // The controller is reached through its converter: the IP address selects the converter and the
  // port selects the channel, so channel 2 is addressed at ETH_QX_CH_PORT + 2.
  ch.SetDstAddr(c.IP_ADDR.Val, ETH_QX_CH_PORT + static_cast<int>(c.I_CH.Val));
  // The device number travels as one byte, so only its low 8 bits are sent. Only the answer 0
  // counts as success.
  return ch.Cmmnd(QX_USER_DEL_ALL_USER_ID, static_cast<BYTE>(c.I_DEV.Val)) == 0;
}

bool ClearPLX(const T_DEV_DATA_PLX* r) {
  cDevLock lock(PLX_UDP_Dev.hDevMtx, DEV_TYPE_PLX_UDP, LT_ADD_CARD);
  if (lock.State != 1) return false;
  const DWORD ip = r->DevData.Vals_PLX_CONN.IP_ADDR.Val;
  LOG_MSSG("ClearDevStorage. PLX: %s", IPtoStr(ip));
  PLX_UDP_Dev.SetDstAddr(ip, DEV_CMMND_PORT);
  return PLX_UDP_Dev.Cmmnd(PLX_DEL_ALL_ID, r->Data.SN, ZRG_PAYLOAD_NONE) == 0;
}

bool ClearZRG(const T_DEV_DATA_ZRG* r) {
  cDevLock lock(ZRG_UDP_Dev.hDevMtx, DEV_TYPE_ZRG_UDP, LT_ADD_CARD);
  if (lock.State != 1) return false;
  ZRG_UDP_Dev.SetDstAddr(r->DevData.Vals_ZRG_CONN.IP_ADDR.Val, DEV_CMMND_PORT);
  return ZRG_UDP_Dev.Cmmnd(ZRG_DEL_ALL_ID, r->Data.SN, ZRG_PAYLOAD_NONE) == 0;
}

// The record is not const here because the MRVT commands take a pointer to its LastCmdTick. That
// value belongs to the single device, so it lives in the record and not in the shared family
// object.
bool ClearMRVT1(T_DEV_DATA_MRVT* r) {
  cDevLock lock(MRVT1_UDP_Dev.hDevMtx, DEV_TYPE_MRVT1_UDP, LT_ADD_CARD);
  if (lock.State != 1) return false;
  MRVT1_UDP_Dev.SetDstAddr(r->DevData.Vals_MRVT_CONN.IP_ADDR.Val, DEV_CMMND_PORT);
  return MRVT1_UDP_Dev.Cmmnd(MRVT1_DEL_ALL_ID, r->Data.SN, &r->DevData.LastCmdTick, ZRG_PAYLOAD_NONE) == 0;
}

bool ClearMRVT2(T_DEV_DATA_MRVT* r) {
  cDevLock lock(MRVT2_UDP_Dev.hDevMtx, DEV_TYPE_MRVT2_UDP, LT_ADD_CARD);
  if (lock.State != 1) return false;
  MRVT2_UDP_Dev.SetDstAddr(r->DevData.Vals_MRVT_CONN.IP_ADDR.Val, DEV_CMMND_PORT);
  // Two stores have to be emptied. The fingerprint step runs only after the identifiers are gone,
  // and the result is true only if both commands answer 0.
  if (MRVT2_UDP_Dev.Cmmnd(MRVT2_DEL_ALL_ID, r->Data.SN, &r->DevData.LastCmdTick, ZRG_PAYLOAD_NONE) != 0) return false;
  return MRVT2_UDP_Dev.ClearFP_DB(r->Data.SN, &r->DevData.LastCmdTick) == 0;
}

}  // namespace

// pDev must not be null. Data.Type picks the cast, so it must match the record's real kind. False
// means that the lock was not obtained, the channel was out of range or the device did not
// confirm.
bool ClearDevStorage(T_DEV_DATA* pDev) {
  LOG_MSSG("ClearDevStorage: %i", static_cast<int>(pDev->Data.Type));
  switch (pDev->Data.Type) {
    case DEV_TYPE_QX_UDP: return ClearQX_UDP(static_cast<T_DEV_DATA_QX_UDP*>(pDev));
    case DEV_TYPE_PLX_UDP: return ClearPLX(static_cast<T_DEV_DATA_PLX*>(pDev));
    case DEV_TYPE_ZRG_UDP: return ClearZRG(static_cast<T_DEV_DATA_ZRG*>(pDev));
    case DEV_TYPE_MRVT1_UDP: return ClearMRVT1(static_cast<T_DEV_DATA_MRVT*>(pDev));
    case DEV_TYPE_MRVT2_UDP: return ClearMRVT2(static_cast<T_DEV_DATA_MRVT*>(pDev));
    default: return true;  // QX_RS485, ETH_UDP, COM_PORT: no identifier store to erase here
  }
}

// ---- HW_ReplaceDstIP ---------------------------------------------------------------------

namespace {

// The QX controllers behind a converter that belong to an access object.
int QxInUse(const T_DEV_DATA_ETH& c) {
  int n = 0;
  for (const T_ETH_CH_DATA& ch : c.DevData.ChData) {
    if (ch.NumOfQX_Devs == 0) continue;
    // Scans all slots of a channel, not just the first NumOfQX_Devs, so gaps between used slots do
    // no harm. The count only serves to skip empty channels.
    for (const auto& d : ch.QX_DevData) {
      if (d.SN == 0 || d.SN == DEV_VAL_NONE || d.iDev == 0 || d.iDev == DEV_VAL_NONE) continue;
      const T_DEV_DATA_QX_UDP* rec = d.pDevData;
      // A slot without a linked record doesn't count, as its access object can't be known.
      if (rec != nullptr && rec->Data.iAO != 0) n++;
    }
  }
  return n;
}

DWORD ReadChDst(int m) {
  // Asks the converter last given to SetDstAddr, so ReplaceEthDst has to set the address before
  // the first call.
  const BYTE sock = static_cast<BYTE>(kEthChSock0 + m);
  return static_cast<DWORD>(ETH_UDP_Dev.Cmmnd(ETH_GET_SOCK_IP_DST_ADDR, &sock, 1));
}

// One converter; false when a channel refused the new destination.
bool ReplaceEthDst(T_DEV_DATA_ETH* c, DWORD IP) {
  // A converter with no controller in use is reported as done without any traffic to it.
  if (QxInUse(*c) == 0) return true;
  // Points into the record itself, so the destinations read below stay stored there after the
  // call.
  DWORD* dst = c->DevData.arr_IP_DST_ADDR;
  ETH_UDP_Dev.SetDstAddr(c->DevData.Vals.IP_ADDR.Val, DEV_CMMND_PORT);
  int differ = 0;
  for (int m = 0; m < NUM_OF_ETH_CH; m++) {
    LOG_MSSG("%i   IP: %s", m + kEthChSock0, IPtoStr(dst[m]));
    dst[m] = ReadChDst(m);
    LOG_MSSG("%i   IP: %s", m + kEthChSock0, IPtoStr(dst[m]));
    if (dst[m] != IP) differ++;
  }
  // When all channels already have the address, the converter is neither written nor restarted.
  if (differ == 0) return true;
  bool failed = false;
  int set = 0;
  for (int n = 0; n < NUM_OF_ETH_CH; n++) {
    if (dst[n] == IP) continue;
    // Reads the channel a second time before writing, so a setting that now shows the wanted
    // address is left alone and doesn't add to the restart condition.
    dst[n] = ReadChDst(n);
    LOG_MSSG("%i   IP: %s", n + kEthChSock0, IPtoStr(dst[n]));
    if (dst[n] == IP) continue;
    BYTE p[5] = {static_cast<BYTE>(kEthChSock0 + n)};
    // The payload is the socket number followed by the four address bytes in memory order. For
    // channel 1 it starts with 6.
    std::memcpy(p + 1, &IP, 4);
    if (ETH_UDP_Dev.CmmndEC(ETH_SET_SOCK_IP_DST_ADDR, p, 5) == -1) {
      failed = true;
    } else {
      dst[n] = IP;
      set++;
    }
  }
  if (failed) return false;
  // One restart covers all changed channels. It is sent only if at least one was written, because
  // it costs 8 seconds under the lock.
  if (set > 0 && ETH_UDP_Dev.CmmndEC(ETH_RESTART, nullptr, 0) != -1) {
    LOG_MSSG("ETH_CT_RESTART");
    Sleep(kEthRestartMs);
  }
  c->DevData.Vals.IP_DST_ADDR.Val = IP;
  return true;
}

// The commands of one device family for the destination change.
struct T_DST_FAMILY {
  DWORD Type;
  _UDP_DEV* pDev;
  // The payload is 5 bytes: the slot, then the address. Like the other commands here, it returns
  // -1 on failure.
  LONG (*SetDst)(T_DEV_DATA* r, const BYTE* payload);
  LONG (*Restart)(T_DEV_DATA* r);
  LONG (*GetDst)(T_DEV_DATA* r);
  // Returns a reference into the record, so that ReplaceFamilyDst can store the new destination
  // through it.
  T_VALS_CONN& (*Conn)(T_DEV_DATA* r);
};

// Valid only for records of the two MRVT lists.
T_DEV_DATA_MRVT* Mrvt(T_DEV_DATA* r) { return static_cast<T_DEV_DATA_MRVT*>(r); }

// The lambdas capture nothing, which lets them convert to plain function pointers. They cast the
// record without a check, so a table may only be used with the list of its own family.
const T_DST_FAMILY kPLX = {
    DEV_TYPE_PLX_UDP, &PLX_UDP_Dev,
    [](T_DEV_DATA* r, const BYTE* p) { return PLX_UDP_Dev.CmmndData(PLX_SET_DST_IP, r->Data.SN, p, 5); },
    [](T_DEV_DATA* r) { return PLX_UDP_Dev.CmmndData(PLX_RESTART, r->Data.SN, nullptr, 0); },
    [](T_DEV_DATA* r) { return PLX_UDP_Dev.Cmmnd(PLX_GET_DST_IP, r->Data.SN, kDstSlot); },
    [](T_DEV_DATA* r) -> T_VALS_CONN& { return static_cast<T_DEV_DATA_PLX*>(r)->DevData.Vals_PLX_CONN; }};
const T_DST_FAMILY kZRG = {
    DEV_TYPE_ZRG_UDP, &ZRG_UDP_Dev,
    [](T_DEV_DATA* r, const BYTE* p) { return ZRG_UDP_Dev.CmmndData(ZRG_SET_DST_IP, r->Data.SN, p, 5); },
    [](T_DEV_DATA* r) { return ZRG_UDP_Dev.CmmndData(ZRG_RESTART, r->Data.SN, nullptr, 0); },
    [](T_DEV_DATA* r) { return ZRG_UDP_Dev.Cmmnd(ZRG_GET_DST_IP, r->Data.SN, kDstSlot); },
    [](T_DEV_DATA* r) -> T_VALS_CONN& { return static_cast<T_DEV_DATA_ZRG*>(r)->DevData.Vals_ZRG_CONN; }};
const T_DST_FAMILY kMRVT1 = {
    DEV_TYPE_MRVT1_UDP, &MRVT1_UDP_Dev,
    [](T_DEV_DATA* r, const BYTE* p) {
      return MRVT1_UDP_Dev.CmmndData(MRVT1_SET_DST_IP, r->Data.SN, &Mrvt(r)->DevData.LastCmdTick, p, 5);
    },
    [](T_DEV_DATA* r) {
      return MRVT1_UDP_Dev.CmmndData(MRVT1_RESTART, r->Data.SN, &Mrvt(r)->DevData.LastCmdTick, nullptr, 0);
    },
    [](T_DEV_DATA* r) {
      return MRVT1_UDP_Dev.Cmmnd(MRVT1_GET_DST_IP, r->Data.SN, &Mrvt(r)->DevData.LastCmdTick, kDstSlot);
    },
    [](T_DEV_DATA* r) -> T_VALS_CONN& { return Mrvt(r)->DevData.Vals_MRVT_CONN; }};
// Same record type as kMRVT1, but a different family object and different command codes, hence a
// table of its own.
const T_DST_FAMILY kMRVT2 = {
    DEV_TYPE_MRVT2_UDP, &MRVT2_UDP_Dev,
    [](T_DEV_DATA* r, const BYTE* p) {
      return MRVT2_UDP_Dev.CmmndData(MRVT2_SET_DST_IP, r->Data.SN, &Mrvt(r)->DevData.LastCmdTick, p, 5);
    },
    [](T_DEV_DATA* r) {
      return MRVT2_UDP_Dev.CmmndData(MRVT2_RESTART, r->Data.SN, &Mrvt(r)->DevData.LastCmdTick, nullptr, 0);
    },
    [](T_DEV_DATA* r) {
      return MRVT2_UDP_Dev.Cmmnd(MRVT2_GET_DST_IP, r->Data.SN, &Mrvt(r)->DevData.LastCmdTick, kDstSlot);
    },
    [](T_DEV_DATA* r) -> T_VALS_CONN& { return Mrvt(r)->DevData.Vals_MRVT_CONN; }};

// One family of networked devices under its lock; false when the lock was not held or a
// device refused the new destination.
bool ReplaceFamilyDst(const T_DST_FAMILY& f, HANDLE hMtx, DEV_LIST& list, DWORD IP) {
  // An empty list is success and returns before the family mutex is touched.
  if (list.GetCnt() == 0) return true;
  cDevLock lock(hMtx, f.Type, LT_PARAMS);
  if (lock.State != 1) return false;
  // The first byte is the slot, 2, and the address fills the other four. One payload serves the
  // whole family, as it holds nothing specific to a device.
  BYTE payload[5] = {kDstSlot};
  std::memcpy(payload + 1, &IP, 4);
  bool result = true;
  for (LIST_ELEM* pE = list.GetFirst(); pE != nullptr; pE = pE->pNE) {
    T_DEV_DATA* pDev = static_cast<T_DEV_DATA*>(pE);
    // Devices not assigned to an access object are passed over, the same rule QxInUse applies to
    // controllers.
    if (pDev->Data.iAO == 0) continue;
    // A missing access point only raises a warning; the device is still processed.
    if (pDev->Data.iAP == 0 && DbgAssertFailed(__FILE__, __LINE__, "HW_ReplaceDstIP", "pDev->Data.iAP != 0", DBG_MODE_WARN))
      DbgBreak();
    T_VALS_CONN& conn = f.Conn(pDev);
    f.pDev->SetDstAddr(conn.IP_ADDR.Val, DEV_CMMND_PORT);
    // Compares with the destination stored in the record and does not ask the device, unlike the
    // converter path.
    if (conn.IP_EVNT_DST_ADDR.Val == IP) continue;
    if (f.SetDst(pDev, payload) == -1) {
      // A refusal is remembered in the result, but the remaining devices still get their turn.
      result = false;
      continue;
    }
    if (f.Restart(pDev) != -1) {
      // The waits add up under the lock: 12 changed devices take at least 60 seconds.
      Sleep(kDevRestartMs);
      // Stores what the device reports after its restart and not simply the requested address.
      conn.IP_EVNT_DST_ADDR.Val = static_cast<DWORD>(f.GetDst(pDev));
    }
  }
  return result;
}

}  // namespace

// Tries all families even after a failure, so false means at least one part failed while the
// others may have been changed. Families are locked one after another. Expect a long call, and
// don't run it where a wait of seconds per device would block other work.
bool HW_ReplaceDstIP(DWORD IP) {
  bool result = true;
  if (DevList_ETH.GetCnt() != 0) {
    // The lock spans the whole converter list, as ReplaceEthDst takes none itself.
    cDevLock lock(ETH_UDP_Dev.hDevMtx, DEV_TYPE_ETH_UDP, LT_PARAMS);
    if (lock.State != 1) {
      result = false;
    } else {
      for (LIST_ELEM* pE = DevList_ETH.GetFirst(); pE != nullptr; pE = pE->pNE)
        if (!ReplaceEthDst(static_cast<T_DEV_DATA_ETH*>(pE), IP)) result = false;
    }
  }
  // The mutex handle is passed at call time and not kept in the table: it is set by the family
  // object's constructor, which may run after this file's tables are initialised.
  if (!ReplaceFamilyDst(kPLX, _PLX_UDP_DEV::hDevMtx, DevList_PLX, IP)) result = false;
  if (!ReplaceFamilyDst(kZRG, _ZRG_UDP_DEV::hDevMtx, DevList_ZRG, IP)) result = false;
  if (!ReplaceFamilyDst(kMRVT1, _MRVT1_UDP_DEV::hDevMtx, DevList_MRVT1, IP)) result = false;
  if (!ReplaceFamilyDst(kMRVT2, _MRVT2_UDP_DEV::hDevMtx, DevList_MRVT2, IP)) result = false;
  return result;
}
