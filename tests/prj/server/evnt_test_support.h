// Shared by the event-road tests (in-process and through the Server program): the 32-byte
// events the simulated devices hand out, the rows of HW_EVNTS as numbers, and a
// workstation's port 5003 collecting the 44-byte records.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fam_dev_sim.h"
#include "hw_evnt_data.h"
#include "prj/funct/udp_link.h"
#include "prj/hw/inc/mrvt1_udp_dev.h"
#include "u_db.h"

namespace evtest {

inline DWORD Swap(DWORD v) { return __builtin_bswap32(v); }

// A controller's event (PLX, ZRG, QX): id and time most significant byte first, the card
// at 18-21 (its last byte is also the PLX/ZRG state).
inline sim::Evnt32 CtrlEvnt(DWORD id, DWORD t, BYTE group, BYTE type, DWORD card) {
  sim::Evnt32 e{};
  const DWORD be[2] = {Swap(id), Swap(t)};
  std::memcpy(e.data(), be, 8);
  e[10] = group;
  e[11] = type;
  const DWORD c = Swap(card);
  std::memcpy(e.data() + 18, &c, 4);
  return e;
}

// A terminal's event: its id bytes, the calendar in local time, group at 11, type at 12,
// the card or fingerprint record at 28-31.
inline sim::Evnt32 TermEvnt(DWORD id, const T_MRVT_TIME& t, BYTE group, BYTE type, DWORD card) {
  sim::Evnt32 e{};
  const DWORD be = Swap(id);
  std::memcpy(e.data(), &be, 4);
  std::memcpy(e.data() + 4, &t, 6);
  e[11] = group;
  e[12] = type;
  const DWORD c = Swap(card);
  std::memcpy(e.data() + 28, &c, 4);
  return e;
}

// ---- rows of HW_EVNTS: D_TYPE, then the 13 event columns ----

using Row = std::vector<std::uint32_t>;
constexpr int ROW_COLS = 14;
constexpr const char* ROWS_SQL =
    "SELECT D_TYPE, ID_EVNT, ID_DEV, T, SN, ID_CARD, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, I_OBJ, "
    "IS_HW_STATE, IS_NA_PASS, IS_PASS, IS_FP FROM HW_EVNTS ORDER BY D_TYPE, ID_EVNT";

inline std::uint32_t U32(const T_DB_TBL_FIELD& f) {
  switch (f.Type) {
    case DB_TBL_FIELD_TYPE_64: return static_cast<std::uint32_t>(f.Bytes.Val_64);
    case DB_TBL_FIELD_TYPE_32: return static_cast<std::uint32_t>(f.Bytes.Val_32);
    case DB_TBL_FIELD_TYPE_16: return f.Bytes.Val_16;
    case DB_TBL_FIELD_TYPE_8: return f.Bytes.Val_8;
    default: return 0xFFFFFFFF;
  }
}

inline void CollectRow(T_DB_TBL_FIELD* first, void* user) {
  Row r;
  for (int i = 0; i < ROW_COLS; ++i) r.push_back(U32(first[i]));
  static_cast<std::vector<Row>*>(user)->push_back(r);
}

// Every row, ordered by device type and event id; false when the select failed.
inline bool SelectRows(std::vector<Row>* rows) { return DB_Select(ROWS_SQL, ROW_COLS, CollectRow, rows); }

// The row a stored record gives.
inline Row RowOf(const HW_EVNT_DATA& e) {
  return {e.D_TYPE,    e.ID_EVNT,    e.ID_DEV, e.T,           e.SN,         e.ID_CARD, e.EVNT_GROUP,
          e.EVNT_TYPE, e.EVNT_STATE, e.I_OBJ,  e.IS_HW_STATE, e.IS_NA_PASS, e.IS_PASS, e.IS_FP};
}

// A workstation's event port: every 44-byte record that arrived on the socket, in order;
// other datagrams are counted. The socket is the caller's.
class EvntRecords {
 public:
  explicit EvntRecords(int sock = -1) : s_(sock) {}
  void SetSocket(int sock) { s_ = sock; }
  const std::vector<HW_EVNT_DATA>& Got() {
    pollfd p{s_, POLLIN, 0};
    while (s_ >= 0 && ::poll(&p, 1, 0) == 1) {
      char buf[256];
      const ssize_t n = ::recv(s_, buf, sizeof buf, 0);
      if (n < 0) break;
      // Sealed for some session of this workstation: the record verifies.
      LINK_TRAILER t;
      if (n != static_cast<ssize_t>(sizeof(HW_EVNT_DATA)) + LINK_TRAILER_LEN ||
          LinkOpen(reinterpret_cast<const BYTE*>(buf), static_cast<int>(n), &t) != sizeof(HW_EVNT_DATA) ||
          t.Kind != LINK_KIND_EVNT) {
        ++other_;
        continue;
      }
      HW_EVNT_DATA e;
      std::memcpy(static_cast<void*>(&e), buf, sizeof e);
      got_.push_back(e);
    }
    return got_;
  }
  int Other() const { return other_; }

 private:
  int s_;
  int other_ = 0;
  std::vector<HW_EVNT_DATA> got_;
};

}  // namespace evtest
