// The file of the events waiting for the database, Server\HW_EVNTS_KEPT.dat: while the
// database is away every record StoreHW_Evnt keeps is appended here before the call
// returns, so a stop or a kill of Server loses none; the next start reads the file back and
// the records are stored first. Only Server reads and writes it, under the event lock.
//
// Layout (little-endian), a header and then records of one size, appended only:
//   +0  T_EVNT_KEPT_HDR   16 bytes: magic "VKEV", version 1, record size 56, zeros
//   +16 T_EVNT_KEPT_REC   56 bytes each:
//         Kind 1 (EVNT): one record waiting, HW_EVNT_DATA in host order (as converted);
//         Kind 2 (DONE): the Count oldest records waiting are done (stored, or refused by
//                        the database and logged), Evnt all zero;
//         Crc: CRC-32 (IEEE 802.3) of the record's 52 bytes before it.
// A reader takes every intact record. Records that fail their check or have an unknown
// kind at the end, and a record cut short, are a write a kill interrupted: ignored and
// logged. Such records with intact ones after them are damage: a damaged waiting record
// is left out (a DONE record after it still counts it), a damaged DONE record still marks
// one record done (what it is is told by its kind, count and event magic, two of which
// survive damage to one), the intact ones after them are taken, and the file is set aside
// as path + ".bad" for a look, which the log says. The file is then written anew with the
// records still waiting (one another member's Server made in the sticky Server folder, which
// may not be replaced, is kept as it reads and appended to). Once nothing waits it is cut
// back to its header. A write that
// fails part-way (a full disk) is cut back off the file, so the records after it stay in
// step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include "hw_evnt_data.h"
#include "platform/base/wintypes.h"

constexpr const char* EVNT_KEPT_FILE_NAME = "Server\\HW_EVNTS_KEPT.dat";

constexpr DWORD EVNT_KEPT_MAGIC = 0x56454B56;  // "VKEV" on disk
constexpr WORD EVNT_KEPT_VERSION = 1;

struct T_EVNT_KEPT_HDR {
  DWORD Magic;
  WORD Version;
  WORD RecSize;
  DWORD Rsrv[2];
};
static_assert(sizeof(T_EVNT_KEPT_HDR) == 16);
static_assert(offsetof(T_EVNT_KEPT_HDR, Version) == 4 && offsetof(T_EVNT_KEPT_HDR, RecSize) == 6 &&
              offsetof(T_EVNT_KEPT_HDR, Rsrv) == 8);

enum EVNT_KEPT_KIND : WORD { EVNT_KEPT_EVNT = 1, EVNT_KEPT_DONE = 2 };

#pragma pack(push, 1)
struct T_EVNT_KEPT_REC {
  WORD Kind;
  WORD Rsrv;
  DWORD Count;         // DONE: records done; EVNT: 0
  HW_EVNT_DATA Evnt;   // EVNT: the record; DONE: zero
  DWORD Crc;
};
#pragma pack(pop)
static_assert(sizeof(T_EVNT_KEPT_REC) == 56);
static_assert(offsetof(T_EVNT_KEPT_REC, Count) == 4 && offsetof(T_EVNT_KEPT_REC, Evnt) == 8 &&
              offsetof(T_EVNT_KEPT_REC, Crc) == 52);

// CRC-32 (IEEE 802.3, reflected, as zip and Ethernet use it).
DWORD EvntKeptCrc(const void* data, std::size_t len);

class EVNT_KEPT_FILE {
 public:
  EVNT_KEPT_FILE() = default;
  ~EVNT_KEPT_FILE() { Close(); }
  EVNT_KEPT_FILE(const EVNT_KEPT_FILE&) = delete;
  EVNT_KEPT_FILE& operator=(const EVNT_KEPT_FILE&) = delete;

  // Opens `path` (native), created when missing (readable by the installation's user and
  // group only: records carry card numbers), and appends the records still waiting in it
  // to *pWaiting, oldest first. A file of another format, or one with damaged records
  // before intact ones, is set aside as path + ".bad" and a new one started (with the
  // intact records of a damaged one). False (logged) when no file could be had.
  bool Open(const std::string& path, std::deque<HW_EVNT_DATA>* pWaiting);
  bool IsOpen() const { return fd_ >= 0; }
  // One record waiting / the `count` oldest done; false (logged) when the write failed, the
  // file then as it was before (or, when it cannot be cut back, closed).
  bool Append(const HW_EVNT_DATA& e);
  bool Done(DWORD count);
  // Nothing waits: the file goes back to its header.
  bool Clear();
  void Close();

 private:
  bool Write(WORD kind, DWORD count, const HW_EVNT_DATA& e);
  bool Rewrite(const std::deque<HW_EVNT_DATA>& waiting, std::size_t intact);
  int fd_ = -1;
  std::string path_;
};
