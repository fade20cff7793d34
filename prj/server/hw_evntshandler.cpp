// What the family polling threads share: the cycle (throttle, clock-check flag, the walk of
// a device list), the record of one fetch, the decoding of an event by the family's rules,
// and the conversion of the terminals' events (see hw_evntshandler.h).
#include "hw_evntshandler.h"

#include <cstring>
#include <map>
#include <mutex>
#include "evnt_tables.h"
#include "hw_evntpolling.h"
#include "hw_evntshandler_int.h"
#include "log.h"
#include "mrvt1_udp_dev.h"
#include "platform/base/clock.h"

std::atomic<LONG> HW_EvntPollingRun{0};

// ---- the cycle ----------------------------------------------------------------------------

T_POLL_CYCLE::T_POLL_CYCLE() : PrevTick(GetTickCount()) {}

bool PollRunning(WorkerThread& self) { return HW_EvntPollingRun.load() == 1 && !self.StopRequested(); }

void PollThrottle(WorkerThread& self, T_POLL_CYCLE& c) {
  const DWORD elapsed = GetTickCount() - c.PrevTick;
  if (elapsed < HW_EVNT_POLL_MS) self.StopWait(HW_EVNT_POLL_MS - elapsed);
  // The round starts now: a reading from before the sleep would let every other round
  // start at once, polling the devices twice as often as the pause allows.
  c.PrevTick = GetTickCount();
}

void PollSynchFlag(T_POLL_CYCLE& c) {
  const std::int64_t now = Time64();
  c.bSynch = now >= c.NextSynch;
  if (c.bSynch) c.NextSynch = now + HW_SYNCH_TIME_PERIOD;
}

void PollDevList(WorkerThread& self, const DEV_LIST& list, POLL_DEV_FN fn) {
  T_POLL_CYCLE c;
  while (PollRunning(self)) {
    PollThrottle(self, c);
    PollSynchFlag(c);
    for (LIST_ELEM* p = list.GetFirst(); p && PollRunning(self); p = p->pNE) {
      auto* pDev = static_cast<T_DEV_DATA*>(p);
      if (pDev->Data.iAO != 0) fn(self, pDev, c.bSynch);
    }
  }
}

// ---- decoding -----------------------------------------------------------------------------

namespace {

// The four event bytes at `at` as they came (device byte order kept).
DWORD Raw32(const T_DEV_EVNT& ev, int at) {
  DWORD v;
  std::memcpy(&v, ev.Bytes + at, sizeof v);
  return v;
}

// The log lines of an event outside the table (PLX logs none).
struct T_EVNT_CHECK_TXT {
  const char* Group;
  const char* Type;
};
T_EVNT_CHECK_TXT CheckTxt(DWORD dType) {
  switch (dType) {
    case DEV_TYPE_QX_UDP: return {"QX UDP GROUP: %i", "QX UDP Ent. Type. wrong val: %i"};
    case DEV_TYPE_ZRG_UDP: return {"ZRG GROUP: %i", "ZRG Evnt. Type. wrong val: %i"};
    case DEV_TYPE_MRVT1_UDP:
    case DEV_TYPE_MRVT2_UDP: return {"MRVT GROUP: %i", "MRVT Evnt. Type. wrong val: %i"};
    default: return {nullptr, nullptr};
  }
}

bool CheckEvnt(DWORD dType, T_DEV_EVNT& ev) {
  const T_EVNT_CHECK_TXT txt = CheckTxt(dType);
  DWORD numOfGroups = 0;
  const T_EVNT_GROUP* pGroups = GetEvntGroups(dType, &numOfGroups);
  const BYTE group = ev.Bytes[10];
  if (!pGroups || group >= numOfGroups) {
    if (txt.Group) LOG_MSSG(txt.Group, group);
    ev.Bytes[10] = 255;
    return false;
  }
  const BYTE type = ev.Bytes[11];
  if (type >= pGroups[group].NumOfTypes) {
    if (txt.Type) LOG_MSSG(txt.Type, type);
    ev.Bytes[11] = 255;
    return false;
  }
  return true;
}

// A pass signal without identifier: 3, or 4 for a device whose PassType is below 3.
BYTE Pass34(const T_DEV_COMMON& d) { return static_cast<LONG>(d.PassType) < 3 ? 4 : 3; }

// An identifier read at the first (type 1) or second (type 2) reader: entry or exit by the
// reader's direction.
BYTE ReaderPass(const T_DEV_COMMON& d, BYTE type) {
  if (type == 1) return d.Reader_1 == 1 ? 1 : 2;
  if (type == 2) return d.Reader_2 == 2 ? 2 : 1;
  return 0;
}

void DecodeQX(const T_DEV_EVNT& ev, const T_DEV_COMMON& d, LONG doorSensorUsed, HW_EVNT_DATA* p) {
  const BYTE g = p->EVNT_GROUP, t = p->EVNT_TYPE, state = ev.Bytes[12];
  const DWORD card = Raw32(ev, 18);
  switch (g) {
    case 2:
      if (t == 2) p->EVNT_VALUE = Raw32(ev, 12);
      else p->EVNT_STATE = state;
      p->IS_HW_STATE = 1;
      break;
    case 3: p->IS_HW_STATE = 1; break;
    case 5:
      p->EVNT_STATE = state;
      if (t == 1 && state == 2) p->IS_PASS = Pass34(d);
      break;
    case 6:
    case 7:
    case 9: p->EVNT_STATE = state; break;
    case 8:
      p->IS_HW_STATE = 1;
      p->EVNT_STATE = state;
      break;
    case 10:
      p->ID_CARD = card;
      p->IS_PASS = ReaderPass(d, t);
      // Without a door sensor nothing reports the passage later: the read completes it.
      if (doorSensorUsed == 0 && p->IS_PASS != 0) p->IS_PASS += 5;
      break;
    case 11:
      p->IS_HW_STATE = 1;
      p->EVNT_VALUE = Raw32(ev, 18);
      break;
    case 13:
    case 14:
      if (t != 4) p->ID_CARD = card;
      break;
    case 15:
      if (t == 5) p->IS_NA_PASS = 1;
      if (t != 4) p->ID_CARD = card;
      break;
    case 16:
      p->EVNT_STATE = state;
      p->ID_CARD = card;
      if (state == 0) p->IS_NA_PASS = 1;
      break;
    case 17:
      if (t == 1 && state == 1) p->IS_NA_PASS = 1;
      p->EVNT_STATE = state;
      p->ID_CARD = card;
      break;
    default: break;
  }
}

void DecodePLX(const T_DEV_EVNT& ev, const T_DEV_COMMON& d, HW_EVNT_DATA* p) {
  const BYTE g = p->EVNT_GROUP, t = p->EVNT_TYPE, state = ev.Bytes[21];
  const DWORD card = Raw32(ev, 18);
  switch (g) {
    case 2:
      if (t == 2) p->EVNT_VALUE = card;
      else p->EVNT_STATE = state;
      p->IS_HW_STATE = 1;
      break;
    case 3: p->IS_HW_STATE = 1; break;
    case 4:
      p->EVNT_STATE = state;
      p->IS_HW_STATE = 1;
      break;
    case 6:
      p->ID_CARD = card;
      p->IS_PASS = ReaderPass(d, t);
      break;
    case 7: p->ID_CARD = card; break;
    case 8:
      if (t == 2) p->IS_HW_STATE = 1;
      if (t == 1) {
        p->EVNT_STATE = state;
        if (state == 2) p->IS_PASS = Pass34(d);
      }
      break;
    case 9:
      if (t == 1 && state == 1) p->IS_HW_STATE = 1;
      p->EVNT_STATE = state;
      break;
    case 10:
      if (t == 1 || t == 3) p->IS_NA_PASS = 1;
      p->ID_CARD = card;
      break;
    default: break;
  }
}

void DecodeZRG(const T_DEV_EVNT& ev, const T_DEV_COMMON& d, HW_EVNT_DATA* p) {
  const BYTE g = p->EVNT_GROUP, t = p->EVNT_TYPE, state = ev.Bytes[21];
  const DWORD card = Raw32(ev, 18);
  switch (g) {
    case 2:
      if (t == 1) p->EVNT_STATE = state;
      else p->EVNT_VALUE = card;
      p->IS_HW_STATE = 1;
      break;
    case 3:
      if (t == 1) p->IS_HW_STATE = 1;
      break;
    case 4:
      p->IS_HW_STATE = 1;
      p->EVNT_STATE = state;
      break;
    case 6:
      if (t != 3) p->ID_CARD = card;
      break;
    case 7:
      p->ID_CARD = card;
      p->IS_PASS = ReaderPass(d, t);
      break;
    case 8:
      if (t == 2 || t == 4 || t == 5 || t == 6 || t == 9) p->IS_NA_PASS = 1;
      if (t == 1 || t == 3) p->IS_PASS = Pass34(d);
      break;
    default: break;
  }
}

// Groups 2, 3, 4 and 6 of both terminal families; false for the other groups.
bool DecodeMRVT_Common(const T_DEV_EVNT& ev, HW_EVNT_DATA* p) {
  const BYTE g = p->EVNT_GROUP, t = p->EVNT_TYPE, state = ev.Bytes[21];
  const DWORD card = Raw32(ev, 18);
  switch (g) {
    case 2:
      if (t == 1) p->EVNT_STATE = state;
      else p->EVNT_VALUE = card;
      p->IS_HW_STATE = 1;
      return true;
    case 3:
      if (t == 1) p->IS_HW_STATE = 1;
      return true;
    case 4:
      p->IS_HW_STATE = 1;
      p->EVNT_STATE = state;
      return true;
    case 6: p->ID_CARD = card; return true;
    default: return false;
  }
}

// A registration: 1 exit and 3 entry accepted, 2 and 4 refused.
void DecodeRegistration(BYTE t, HW_EVNT_DATA* p) {
  if (t == 1) p->IS_PASS = 7;
  if (t == 3) p->IS_PASS = 6;
  if (t == 2 || t == 4) p->IS_NA_PASS = 1;
}

void DecodeMRVT1(const T_DEV_EVNT& ev, HW_EVNT_DATA* p) {
  if (DecodeMRVT_Common(ev, p) || p->EVNT_GROUP != 8) return;
  p->ID_CARD = Raw32(ev, 18);
  DecodeRegistration(p->EVNT_TYPE, p);
}

// Registrations by fingerprint (5 to 8) mirror those by card (1 to 4).
void DecodeMRVT2(const T_DEV_EVNT& ev, HW_EVNT_DATA* p) {
  if (DecodeMRVT_Common(ev, p) || p->EVNT_GROUP != 7) return;
  const BYTE t = p->EVNT_TYPE;
  p->ID_CARD = Raw32(ev, 18);
  DecodeRegistration(t, p);
  if (t == 5) p->IS_PASS = 7;
  if (t == 7) p->IS_PASS = 6;
  if (t == 6 || t == 8) p->IS_NA_PASS = 1;
  if (t >= 5 && t <= 8) p->IS_FP = 1;
  LOG_MSSG("MRVT2 Evnt Pass: %u", __builtin_bswap32(Raw32(ev, 0)));
}

}  // namespace

bool DecodeHW_Evnt(T_DEV_EVNT& ev, const T_DEV_COMMON& dev, LONG doorSensorUsed, HW_EVNT_DATA* p) {
  if (!CheckEvnt(p->D_TYPE, ev)) return false;
  p->ID_EVNT = Raw32(ev, 0);
  p->T = Raw32(ev, 4);
  p->EVNT_GROUP = ev.Bytes[10];
  p->EVNT_TYPE = ev.Bytes[11];
  switch (p->D_TYPE) {
    case DEV_TYPE_QX_UDP: DecodeQX(ev, dev, doorSensorUsed, p); break;
    case DEV_TYPE_PLX_UDP: DecodePLX(ev, dev, p); break;
    case DEV_TYPE_ZRG_UDP: DecodeZRG(ev, dev, p); break;
    case DEV_TYPE_MRVT1_UDP: DecodeMRVT1(ev, p); break;
    case DEV_TYPE_MRVT2_UDP: DecodeMRVT2(ev, p); break;
    default: break;
  }
  return true;
}

namespace {

// The last event stored per device (family and serial number). A device that did not take
// an acknowledgement hands the same event over again, and it is acknowledged again without
// a second record. The entries last as long as the process: a reload of the configuration
// keeps them. A device without an entry since the core's start may hand over an event a
// run before stored: its first event is looked up in the database (and among the kept
// records), unless the device first answered that it holds no event (nothing fetched
// before waits on it then, so whatever comes next is new).
struct T_LAST_EVNT {
  DWORD ID_EVNT;
  DWORD T;
  bool Set;  // false: none since the device said it holds none
};
std::mutex LastEvntsLock;
std::map<std::pair<BYTE, DWORD>, T_LAST_EVNT> LastEvnts;

// A record still in device byte order, as the store takes it.
HW_EVNT_DATA HostOrder(const HW_EVNT_DATA& r) {
  HW_EVNT_DATA h = r;
  h.T = __builtin_bswap32(r.T);
  h.ID_EVNT = __builtin_bswap32(r.ID_EVNT);
  h.SN = __builtin_bswap32(r.SN);
  h.ID_CARD = __builtin_bswap32(r.ID_CARD);
  return h;
}

bool RepeatedEvnt(const HW_EVNT_DATA& r) {
  const std::pair<BYTE, DWORD> key{r.D_TYPE, r.SN};
  const T_LAST_EVNT now{r.ID_EVNT, r.T, true};
  {
    std::lock_guard<std::mutex> hold(LastEvntsLock);
    auto it = LastEvnts.find(key);
    if (it != LastEvnts.end()) {
      const bool same = it->second.Set && it->second.ID_EVNT == now.ID_EVNT && it->second.T == now.T;
      it->second = now;
      return same;
    }
  }
  // Only the device's own thread fetches its events: nobody adds its entry meanwhile.
  const bool stored = StoredHW_Evnt(HostOrder(r));
  std::lock_guard<std::mutex> hold(LastEvntsLock);
  LastEvnts[key] = now;
  return stored;
}

void NoneHeld(BYTE dType, DWORD SN) {
  std::lock_guard<std::mutex> hold(LastEvntsLock);
  LastEvnts.try_emplace({dType, SN}, T_LAST_EVNT{0, 0, false});
}

}  // namespace

void ForgetLastHW_Evnts() {
  std::lock_guard<std::mutex> hold(LastEvntsLock);
  LastEvnts.clear();
}

POLL_RSLT PollStore(T_DEV_EVNT* pEv, BYTE dType, const T_DEV_DATA& dev, DWORD SN, LONG doorSensorUsed,
                    const char* noReplyLine, HW_EVNT_DATA* pRec) {
  *pRec = HW_EVNT_DATA{};
  if (pEv == DEV_EVNT_NONE) NoneHeld(dType, SN);
  if (!pEv || pEv == DEV_EVNT_NONE) return POLL_NONE;
  pRec->D_TYPE = dType;
  pRec->ID_DEV = dev.iE;
  pRec->SN = SN;
  pRec->I_OBJ = dev.Data.iAO;
  POLL_RSLT r = POLL_NO_REPLY;
  if (pEv == DEV_EVNT_NO_REPLY) {
    if (noReplyLine) LOG_MSSG("%s", noReplyLine);
    pRec->IS_NO_REPLY = 1;
  } else {
    r = DecodeHW_Evnt(*pEv, dev.Data, doorSensorUsed, pRec) ? POLL_EVNT : POLL_INVALID;
    // (An event outside the table has no id or time to tell a repeat by.)
    if (r == POLL_EVNT && RepeatedEvnt(*pRec)) return POLL_NONE;
  }
  StoreHW_Evnt(pRec);
  return r;
}

// ---- the terminals' events ---------------------------------------------------------------

namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int DayOfYear(int year, int month, int day) {
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int d = day - 1;
  for (int m = 1; m < month && m <= 12; ++m) d += kMonthDays[m - 1] + (m == 2 && leap ? 1 : 0);
  return d;
}

}  // namespace

void MrvtEvntConvert(const T_DEV_EVNT& raw, T_DEV_EVNT* pEvnt, T_MRVT_TM* pTm) {
  const BYTE* b = raw.Bytes;
  const T_MRVT_TIME t{b[4], b[5], b[6], b[7], b[8], b[9]};
  const DWORD devTime = MrvtTimeToDevTime(t);
  *pTm = T_MRVT_TM{b[9], b[8], b[7], b[6], b[5] - 1, b[4] + 100, 0, 0, 0};
  SYSTEMTIME st{};
  // The conversion normalises the fields and gives the weekday, as the C run time's does.
  if (devTime != DEV_VAL_NONE && LocalTime64(__builtin_bswap32(devTime), &st)) {
    *pTm = T_MRVT_TM{st.wSecond,    st.wMinute, st.wHour,
                     st.wDay,       st.wMonth - 1, st.wYear - 1900,
                     st.wDayOfWeek, DayOfYear(st.wYear, st.wMonth, st.wDay), 0};
  }
  std::memset(pEvnt, 0, sizeof *pEvnt);
  std::memcpy(pEvnt->Bytes, b, 4);
  std::memcpy(pEvnt->Bytes + 4, &devTime, 4);
  pEvnt->Bytes[10] = b[11];
  pEvnt->Bytes[11] = b[12];
  std::memcpy(pEvnt->Bytes + 18, b + 28, 4);
}
