// Event storage and delivery (see hw_evntpolling.h). Called by the polling threads; the
// records of concurrent callers are stored in the order they come by one caller at a time
// (hw_evnt_turns.h), the event lock making each record's insert (one transaction) one step,
// and a record's push follows those of its family's records stored before it, outside the
// event lock.
#include "hw_evntpolling.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include "f_server.h"
#include "hw_evnt_kept.h"
#include "hw_evnt_turns.h"
#include "log.h"
#include "platform/base/clock.h"
#include "platform/fs/path.h"
#include "platform/kernel/thread.h"
#include "srv_link.h"

const char arr_TblNames_HW_EVNTS[9][32] = {
    "UNDEFONED",          "HW_EVNTS_QX_RS485",  "HW_EVNTS_QX_UDP",
    "HW_EVNTS_PLX_UDP",   "HW_EVNTS_ZRG_UDP",   "HW_EVNTS_MRVT1_UDP",
    "HW_EVNTS_MRVT2_UDP", "HW_EVNTS_ETH_UDP",   "HW_EVNTS_COM_PORT",
};

T_DB_TBL_FIELD arr_Fields_HW_EVNTS[NUM_OF_FIELDS_HW_EVNTS];

CRITICAL_SECTION EvntLock;
bool bEvntLock = false;

UDP_SOCKET NotifySock;
int EvntNotifyPort = 5003;

DWORD EvntDbRetryMs = 10000;

namespace {

// A record waiting for the database, and whether the file holds it too (its append may
// have failed): the file's DONE records then keep in step with the file's own records.
struct T_KEPT {
  HW_EVNT_DATA Evnt;
  bool InFile;
};

// Guarded by EvntLock.
std::deque<T_KEPT> Kept;       // records waiting for the database, oldest first
EVNT_KEPT_FILE KeptFile;       // the same records on disk, while open
DWORD LastAttachTick = 0;      // when the latest new attachment was tried

WorkerThread hThrd_EvntRetry;  // stores the kept records without waiting for a new event

enum INSERT_RSLT { INSERT_OK, INSERT_REFUSED, INSERT_DB_LOST };

DWORD FromBigEndian(DWORD v) {
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

void ToHostOrder(HW_EVNT_DATA* p) {
  p->T = FromBigEndian(p->T);
  p->ID_EVNT = FromBigEndian(p->ID_EVNT);
  p->SN = FromBigEndian(p->SN);
  p->ID_CARD = FromBigEndian(p->ID_CARD);
}

void Set32(int i, DWORD v) { arr_Fields_HW_EVNTS[i].SetVal_32(static_cast<std::int32_t>(v)); }
void Set8(int i, BYTE v) {
  arr_Fields_HW_EVNTS[i].Type = DB_TBL_FIELD_TYPE_8;
  arr_Fields_HW_EVNTS[i].Bytes.Val_8 = v;
}

// The 13 columns in the order of arr_FieldNames_HW_EVNTS.
void FillFields(const HW_EVNT_DATA& e) {
  Set32(0, e.ID_EVNT);
  Set32(1, e.ID_DEV);
  Set32(2, e.T);
  Set32(3, e.SN);
  Set32(4, e.ID_CARD);
  Set32(5, e.EVNT_GROUP);
  Set32(6, e.EVNT_TYPE);
  Set32(7, e.EVNT_STATE);
  Set32(8, e.I_OBJ);
  Set8(9, e.IS_HW_STATE ? 1 : 0);
  Set8(10, e.IS_NA_PASS ? 1 : 0);
  Set8(11, e.IS_PASS);
  Set8(12, e.IS_FP);
}

// Whether the database answers at all: tells a refused record from a lost database.
bool DbAnswers() {
  std::int32_t rows = 0;
  return DB_Select("SELECT 1 FROM RDB$DATABASE", 1, static_cast<DB_READ_ROW_RAW>(nullptr), &rows);
}

INSERT_RSLT InsertEvnt(const HW_EVNT_DATA& e) {
  if (e.D_TYPE < 1 || e.D_TYPE > 8) return INSERT_REFUSED;  // no view for it
  FillFields(e);
  if (DB_Insert_0(arr_TblNames_HW_EVNTS[e.D_TYPE], arr_FieldNames_HW_EVNTS,
                  NUM_OF_FIELDS_HW_EVNTS, arr_Fields_HW_EVNTS))
    return INSERT_OK;
  return DbAnswers() ? INSERT_REFUSED : INSERT_DB_LOST;
}

bool HasIdentity(const HW_EVNT_DATA& e) { return e.T != 0 || e.ID_EVNT != 0; }

bool SameEvnt(const HW_EVNT_DATA& a, const HW_EVNT_DATA& b) {
  return a.D_TYPE == b.D_TYPE && a.SN == b.SN && a.T == b.T && a.ID_EVNT == b.ID_EVNT;
}

// Whether HW_EVNTS holds the event's row (through its index on D_TYPE, SN, T); false also
// when the database does not answer.
bool InDatabase(const HW_EVNT_DATA& e) {
  T_DB_TBL_FIELD p[4];
  p[0].SetVal_32(e.D_TYPE);
  p[1].SetVal_32(static_cast<std::int32_t>(e.SN));
  p[2].SetVal_32(static_cast<std::int32_t>(e.T));
  p[3].SetVal_32(static_cast<std::int32_t>(e.ID_EVNT));
  std::int32_t rows = 0;
  return DB_Select("SELECT 1 FROM HW_EVNTS WHERE D_TYPE = ? AND SN = ? AND T = ? AND ID_EVNT = ?", 1,
                   static_cast<DB_READ_ROW_RAW>(nullptr), &rows, p, 4) &&
         rows > 0;
}

// A record that met a lost database may have been committed before the connection went
// (the answer to the commit lost with it): it goes in only when its row is not there.
INSERT_RSLT InsertInDoubt(const HW_EVNT_DATA& e) {
  if (HasIdentity(e) && InDatabase(e)) return INSERT_OK;
  return InsertEvnt(e);
}

bool Reattach() {
  LastAttachTick = GetTickCount();
  if (!DB_Connect()) return false;
  LOG_MSSG("StoreHW_Evnt. Связь с БД восстановлена");
  return true;
}

bool AttachDue() { return GetTickCount() - LastAttachTick >= EvntDbRetryMs; }

void LogLost(const HW_EVNT_DATA& e, const char* why) {
  LOG_MSSG("StoreHW_Evnt. Событие не записано в БД (%s): %s ID_EVNT %u ID_DEV %u T %u SN %u "
           "ID_CARD %u EVNT_GROUP %u EVNT_TYPE %u EVNT_STATE %u I_OBJ %u IS_HW_STATE %u "
           "IS_NA_PASS %u IS_PASS %u IS_FP %u",
           why, e.D_TYPE < 9 ? arr_TblNames_HW_EVNTS[e.D_TYPE] : "?", e.ID_EVNT, e.ID_DEV, e.T, e.SN,
           e.ID_CARD, e.EVNT_GROUP, e.EVNT_TYPE, e.EVNT_STATE, e.I_OBJ, e.IS_HW_STATE, e.IS_NA_PASS,
           e.IS_PASS, e.IS_FP);
}

// The oldest kept record is done with (stored, or logged): off the queue and the file.
void PopKept() {
  const bool inFile = Kept.front().InFile;
  Kept.pop_front();
  if (Kept.empty()) KeptFile.Clear();
  else if (inFile) KeptFile.Done(1);
}

void Keep(const HW_EVNT_DATA& e) {
  if (Kept.empty()) LOG_MSSG("StoreHW_Evnt. Нет связи с БД: события сохраняются до её возвращения");
  if (Kept.size() >= MAX_KEPT_HW_EVNTS) {
    LogLost(Kept.front().Evnt, "очередь полна");
    PopKept();
  }
  // Not in the file (logged): a stop while the database is still away gives it up.
  Kept.push_back(T_KEPT{e, KeptFile.Append(e)});
}

// Stores the kept records in order once a new attachment works (`now`: whatever the pace);
// stops at a lost database.
void StoreKept(bool now = false) {
  if (Kept.empty() || (!now && !AttachDue()) || !Reattach()) return;
  std::size_t stored = 0;
  while (!Kept.empty()) {
    // Any of them may be in the database: the first met the loss, and the file gives back
    // those whose DONE record a kill or a full disk cost.
    const INSERT_RSLT r = InsertInDoubt(Kept.front().Evnt);
    if (r == INSERT_DB_LOST) break;
    if (r == INSERT_OK) ++stored;
    else LogLost(Kept.front().Evnt, "отклонено БД");
    PopKept();
  }
  LOG_MSSG("StoreHW_Evnt. Сохранённые события записаны в БД: %u, ждут: %u",
           static_cast<unsigned>(stored), static_cast<unsigned>(Kept.size()));
}

void Store(HW_EVNT_DATA* p) {
  StoreKept();
  if (!Kept.empty()) {
    Keep(*p);
    p->IS_DB_ERR = 1;
    return;
  }
  INSERT_RSLT r = InsertEvnt(*p);
  if (r == INSERT_DB_LOST && Reattach()) r = InsertInDoubt(*p);
  if (r == INSERT_OK) return;
  p->IS_DB_ERR = 1;
  if (r == INSERT_DB_LOST) Keep(*p);
}

// One record to one client's port 5003, sealed for the session that subscribed: the
// workstation takes no other.
void SendEvnt(const HW_EVNT_DATA& e, std::uint64_t session, DWORD ip) {
  BYTE sealed[sizeof(HW_EVNT_DATA) + LINK_TRAILER_LEN];
  const int n = SrvLinkSealEvnt(session, &e, sealed);
  if (n == 0) return;
  sockaddr_in to = NotifySock.m_DstAddr;
  to.sin_addr.s_addr = ip;
  NotifySock.Send(sealed, n, &to);
}

// The order of the pushes: each record takes its family's next ticket when it is stored
// (under the event lock) or, not stored, when it comes; it is pushed once the family's
// records before it were. The sends of all families share the notify socket, one at a
// time, and none of them holds the event lock.
constexpr std::size_t kPushFams = 9;  // by D_TYPE; any other type goes with 0
std::atomic<std::uint64_t> PushTickets[kPushFams];
std::mutex PushLock;
std::condition_variable PushTurn;
std::uint64_t PushesDone[kPushFams];  // guarded by PushLock

std::size_t PushFam(const HW_EVNT_DATA& e) { return e.D_TYPE < kPushFams ? e.D_TYPE : 0; }

std::uint64_t PushTicket(const HW_EVNT_DATA& e) { return PushTickets[PushFam(e)]++; }

void Push(const HW_EVNT_DATA& e, std::uint64_t ticket) {
  const std::size_t f = PushFam(e);
  std::unique_lock<std::mutex> hold(PushLock);
  PushTurn.wait(hold, [&] { return PushesDone[f] == ticket; });
  for (T_CLIENT& c : Clients) {
    const DWORD ip = c.IP.load();
    if (ip && c.bEvnts.load() == 1) SendEvnt(e, c.EvntSession.load(), ip);
  }
  ++PushesDone[f];
  PushTurn.notify_all();
}

// The stores of concurrent callers, one record after another (see hw_evnt_turns.h).
EVNT_STORE_TURNS StoreTurns;

void StoreTurn(EVNT_STORE_TURNS::RQST& r) {
  CsGuard hold(&EvntLock);
  Store(r.Rec);
  r.Ticket = PushTicket(*r.Rec);
}

}  // namespace

void InitEvntLock() {
  InitializeCriticalSection(&EvntLock);
  bEvntLock = true;
}

void DeleteEvntLock() {
  if (!bEvntLock) return;
  DeleteCriticalSection(&EvntLock);
  bEvntLock = false;
}

bool OpenNotifySock() {
  if (!NotifySock.Init()) return false;
  UDP_SOCKET::InitSockAddr(0, EvntNotifyPort, &NotifySock.m_DstAddr);
  return true;
}

void CloseNotifySock() { NotifySock.Close(); }

void StoreHW_Evnt(HW_EVNT_DATA* pEvnt) {
  ToHostOrder(pEvnt);
  std::uint64_t ticket;
  if (pEvnt->IS_NO_REPLY) {
    ticket = PushTicket(*pEvnt);
  } else {
    EVNT_STORE_TURNS::RQST r;
    r.Rec = pEvnt;
    StoreTurns.Take(r, StoreTurn);
    ticket = r.Ticket;
  }
  Push(*pEvnt, ticket);
}

std::size_t WaitingHW_Evnts() { return StoreTurns.Waiting(); }

bool StoredHW_Evnt(const HW_EVNT_DATA& e) {
  if (!HasIdentity(e)) return false;
  {
    CsGuard hold(&EvntLock);
    for (auto it = Kept.rbegin(); it != Kept.rend(); ++it)
      if (SameEvnt(it->Evnt, e)) return true;
  }
  // Outside the event lock: the stores go on meanwhile. A kept record stored since is in
  // the database by now.
  return InDatabase(e);
}

std::size_t StoreKeptHW_Evnts(bool now) {
  CsGuard hold(&EvntLock);
  StoreKept(now);
  return Kept.size();
}

bool OpenKeptHW_Evnts(const char* workPath) {
  CsGuard hold(&EvntLock);
  const std::string path = NativePath(std::string(workPath ? workPath : "") + EVNT_KEPT_FILE_NAME);
  std::deque<HW_EVNT_DATA> found;
  if (!KeptFile.Open(path, &found)) return false;
  for (const HW_EVNT_DATA& e : found) Kept.push_back(T_KEPT{e, true});
  StoreKept(true);  // the records of the previous run go first
  return true;
}

bool StartEvntRetry() {
  return hThrd_EvntRetry.Start([](WorkerThread& self) {
    // Never faster than 100 ms, whatever the setting.
    while (!self.StopWait(EvntDbRetryMs > 100 ? EvntDbRetryMs : 100)) StoreKeptHW_Evnts();
  });
}

void StopEvntRetry() {
  hThrd_EvntRetry.RequestStop();
  // Its one step may be an attachment that takes its time: it ends by itself.
  while (!hThrd_EvntRetry.Join(5000)) LOG_MSSG("hThrd_EvntRetry: not ended in 5000 ms, waiting on");
}

std::size_t KeptHW_Evnts() {
  CsGuard hold(&EvntLock);
  return Kept.size();
}

void DropKeptHW_Evnts() {
  CsGuard hold(&EvntLock);
  std::size_t inFile = 0;
  for (const T_KEPT& k : Kept) {
    if (k.InFile) ++inFile;
    else LogLost(k.Evnt, "остановка сервера");
  }
  if (inFile > 0)
    LOG_MSSG("StoreHW_Evnt. События ждут записи в БД до следующего запуска: %u", static_cast<unsigned>(inFile));
  Kept.clear();
  KeptFile.Close();
}
