// Event storage and delivery: StoreHW_Evnt takes every record the polling threads produce,
// converts its big-endian fields, inserts it into the event view of its device family (the
// view's trigger writes HW_EVNTS with the device type) under the event lock, one record and
// one transaction at a time, and then pushes the 44 bytes to every subscribed client slot
// on that client's port 5003. Records that come while one is stored wait their turn in
// the order they came; the caller storing then stores them too, back to back (see
// hw_evnt_turns.h), and each caller returns once its own record is done. The push is
// outside the event lock (the next record is stored meanwhile), yet a client receives the
// records of one family in the order they were stored; a record not stored (no reply) takes
// its place in that order as it comes.
//
// A database lost while the server runs does not lose events. When an insert fails, a probe
// tells a refused record (the database answers: the record is marked IS_DB_ERR and dropped,
// the database layer logged why) from a lost database. A record that meets a lost database
// is kept, in order, and every later record queues behind it; each later call and the
// retry timer (StartEvntRetry, every EvntDbRetryMs) try a new attachment at most every
// EvntDbRetryMs and then store the kept records first. While kept, a record is pushed at
// once with IS_DB_ERR 1 (it is not in the database yet). Kept records are also in the file
// of waiting events (hw_evnt_kept.h, opened by OpenKeptHW_Evnts), so that a stop or a kill
// during the outage loses none: the next start stores them first. A kept record goes in
// only when HW_EVNTS does not hold it yet (a commit whose answer the loss took, a DONE
// record the file lost). At most MAX_KEPT_HW_EVNTS are kept; beyond that, and at a stop
// while the database is still away for those the file does not hold (no file, or a write
// to it failed: DropKeptHW_Evnts), each record given up is written to the log with all its
// values, so nothing disappears unseen.
#pragma once

#include <cstdint>
#include "hw_evnt_data.h"
#include "platform/base/wintypes.h"
#include "platform/kernel/critical_section.h"
#include "prj/funct/u_db.h"
#include "prj/funct/udp_socket.h"

// The event views by D_TYPE ("UNDEFONED" for 0: no view).
extern const char arr_TblNames_HW_EVNTS[9][32];

// The 13 column values of one insert; filled and used only under the event lock.
extern T_DB_TBL_FIELD arr_Fields_HW_EVNTS[NUM_OF_FIELDS_HW_EVNTS];

// The event lock and the flag that it exists (between InitEvntLock and DeleteEvntLock).
extern CRITICAL_SECTION EvntLock;
extern bool bEvntLock;

// The socket the records leave from: not bound, family and port set when opened (its
// m_DstAddr), each send to a client's address on that port.
extern UDP_SOCKET NotifySock;
// The port the records go to on every client: 5003. Tests point it at a free port before
// OpenNotifySock; nothing else changes it.
extern int EvntNotifyPort;

// Kept records and the pace of new attachments while the database is away.
constexpr std::size_t MAX_KEPT_HW_EVNTS = 100000;
extern DWORD EvntDbRetryMs;  // 10000 ms

void InitEvntLock();
void DeleteEvntLock();
// Creates the notify socket (no local port) aimed at EvntNotifyPort; false when it fails.
bool OpenNotifySock();
void CloseNotifySock();

// Stores and pushes one record (see above); converts T, ID_EVNT, SN and ID_CARD to host
// order in place and sets IS_DB_ERR when the record is not in the database.
void StoreHW_Evnt(HW_EVNT_DATA* pEvnt);

// Whether the record (host order) was stored already: a row of HW_EVNTS with its D_TYPE,
// SN, T and ID_EVNT, or one of the records kept for the database. False when the database
// does not answer, and for a record without an event (T and ID_EVNT 0: an event outside
// its family's table), which nothing tells from another.
bool StoredHW_Evnt(const HW_EVNT_DATA& e);

// Records of other callers waiting while one is stored (see hw_evnt_turns.h).
std::size_t WaitingHW_Evnts();

// Tries to store the kept records now, within the retry pace (`now`: whatever the pace,
// the stop's last try); the number still kept.
std::size_t StoreKeptHW_Evnts(bool now = false);
// The number of records kept.
std::size_t KeptHW_Evnts();
// Opens `workPath` (with its trailing separator) + EVNT_KEPT_FILE_NAME, takes the records a
// previous run left waiting there and stores them now if the database takes them. False
// (logged) without a file: records are then kept in memory only.
bool OpenKeptHW_Evnts(const char* workPath);
// The retry timer: StoreKeptHW_Evnts every EvntDbRetryMs, so kept records do not wait for
// the next event. StopEvntRetry ends it (before the stop's last try).
bool StartEvntRetry();
void StopEvntRetry();
// The core's stop, after a last StoreKeptHW_Evnts(true) and before the database is
// disconnected: records still kept stay in the file for the next start (each the file
// does not hold is logged as lost); the memory is cleared and the file closed.
void DropKeptHW_Evnts();
