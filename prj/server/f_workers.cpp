// The workers of the client protocol service (see f_dataexch.h): card and fingerprint
// requests on the devices of the person's group, and the update notifications on the
// persons, schedules and group tree of the working-time terminals.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>
#include "f_dataexch.h"
#include "f_mrvdata.h"
#include "f_server.h"
#include "log.h"
#include "prj/data/pg_tree.h"
#include "prj/data/upload/hw_cards.h"
#include "prj/funct/dbg_assert.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "worker_count.h"

namespace {

std::mutex CountMtx;
std::condition_variable CountCv;
// One card request on the devices at a time, its undo included: a request for the same card
// that came meanwhile (a workstation asking again) must not run between the two.
std::mutex CardWalkMtx;

// The reply, then the block freed and the counter lowered: the worker's last steps.
void Finish(T_WORKER_BLOCK* pBlock, BYTE rslt, WORD len, std::atomic<LONG>& cnt) {
  auto* pHdr = reinterpret_cast<MSSG_HDR*>(pBlock->Mssg);
  MakeReply(pHdr, rslt, len);
  SrvLinkReply(&DataExchSock, pHdr, pBlock->From, pBlock->Local, pBlock->Rqst);
  delete pBlock;
  WorkerEnded(cnt);
}

class SharedPWT {
 public:
  SharedPWT() { AcquireSRWLockShared(&PWT_Lock); }
  ~SharedPWT() { ReleaseSRWLockShared(&PWT_Lock); }
};
class ExclusivePWT {
 public:
  ExclusivePWT() { AcquireSRWLockExclusive(&PWT_Lock); }
  ~ExclusivePWT() { ReleaseSRWLockExclusive(&PWT_Lock); }
};

// A card or a fingerprint slot has one holder: the one who had it before (a card removed
// from a person and bound to another, a slot freed and given again; neither removal reaches
// these lists) gives it up, or a registration with it would name that person first.
void TakeFromOthers(DWORD idP, DWORD card, DWORD fp) {
  for (LIST_ELEM* p = PWT_List.GetFirst(); p; p = p->pNE) {
    auto* pP = static_cast<T_ELEM_PWT*>(p);
    if (pP->ID == idP) continue;
    if (card != 0 && pP->ID_CARD == card) pP->ID_CARD = 0;
    if (fp != 0 && pP->ID_FP == fp) pP->ID_FP = 0;
  }
}

void UpdatePerson(const MSSG_UPDATE_P_DATA& m) {
  LOG_MSSG("MSSG_TYPE_UPDATE_P_DATA: %i | %i | %i | %i ", m.ID_P, m.ID_PG, m.ID_Card, m.ID_FP);
  ExclusivePWT hold;
  TakeFromOthers(m.ID_P, m.ID_Card, m.ID_FP);
  // A workstation sends a notification it heard no answer to once more: a person already
  // listed is updated, not listed twice.
  bool listed = false;
  for (LIST_ELEM* p = PWT_List.GetFirst(); p && !listed; p = p->pNE) listed = static_cast<T_ELEM_PWT*>(p)->ID == m.ID_P;
  if (m.bNew && !listed) {
    T_ELEM_PWT e;
    e.ID = m.ID_P;
    e.ID_GROUP = m.ID_PG;
    e.ID_CARD = m.ID_Card;
    e.ID_FP = m.ID_FP;
    if (T_ELEM_PG* pG = FindPG(m.ID_PG)) {
      e.ID_WT_SCHEDULE = pG->Data.Id_WT;
      e.pWT = static_cast<T_ELEM_WT*>(pG->Data.pE_WT);
    }
    PWT_List.Add(&e, sizeof e);
    LOG_MSSG("P added: %i | %i | %i | %i ", e.ID, e.ID_GROUP, e.ID_CARD, e.ID_FP);
    return;
  }
  for (LIST_ELEM* p = PWT_List.GetFirst(); p; p = p->pNE) {
    auto* pP = static_cast<T_ELEM_PWT*>(p);
    if (pP->ID != m.ID_P) continue;
    pP->ID_CARD = m.ID_Card;
    pP->ID_FP = m.ID_FP;
    LOG_MSSG("P updated: %i | %i | %i | %i ", pP->ID, pP->ID_GROUP, pP->ID_CARD, pP->ID_FP);
    return;
  }
}

void UpdateSchedule(const MSSG_UPDATE_PG_WT_DATA& m) {
  LOG_MSSG("MSSG_TYPE_UPDATE_WT_DATA: %i ", m.ID_WT);
  BYTE img[W_SCHHEDULE_SIZE];
  std::memcpy(img, m.W_Schedule, sizeof img);
  ExclusivePWT hold;
  if (m.bNew && !FindWT(m.ID_WT)) {  // a new schedule told twice is listed once
    T_ELEM_WT e;
    e.iE = m.ID_WT;
    e.ID = static_cast<std::int32_t>(m.ID_WT);
    W_SCHHEDULE_FromImage(img, e.DATA);
    WT_List.AddKeepId(&e, sizeof e);
    return;
  }
  if (m.ID_PG == 0) {
    if (T_ELEM_WT* pWT = FindWT(m.ID_WT)) W_SCHHEDULE_FromImage(img, pWT->DATA);
    return;
  }
  for (LIST_ELEM* p = PG_Tree.GetFirst(); p; p = p->pNE) {
    auto* pG = static_cast<T_ELEM_PG*>(p);
    if (pG->Data.Id != m.ID_PG) continue;
    pG->Data.Id_WT = m.ID_WT;
    pG->Data.pE_WT = FindWT(m.ID_WT);
    for (LIST_ELEM* q = PWT_List.GetFirst(); q; q = q->pNE) {
      auto* pP = static_cast<T_ELEM_PWT*>(q);
      if (pP->ID_GROUP != m.ID_PG) continue;
      pP->ID_WT_SCHEDULE = pG->Data.Id_WT;
      pP->pWT = static_cast<T_ELEM_WT*>(pG->Data.pE_WT);
    }
  }
}

// DelBranch's callback: the group's ID noted, the group let go.
int NoteDeletedGroup(T_TREE_ELEM* pTE, void* user) {
  static_cast<std::vector<DWORD>*>(user)->push_back(static_cast<T_ELEM_PG*>(pTE)->Data.Id);
  return 0;
}

void UpdateGroup(const MSSG_UPDATE_PG_DATA& m) {
  LOG_MSSG("MSSG_TYPE_UPDATE_PG_DATA: %i } %i ", m.ID_PG, m.db_ID_PG_parent);
  ExclusivePWT hold;
  if (m.bAdd == 1) {
    // The new group as the database holds it, with its permissions: a card bound in it at
    // once goes to the devices of its access points.
    if (!LoadOnePG_Server(m.ID_PG)) LOG_MSSG("UPDATE_PG_DATA: PG %u not loaded", m.ID_PG);
    return;
  }
  if (m.bAdd != 0) return;
  // The client deletes the subgroups with the group and tells only the group: the whole
  // branch goes, and the persons of every group in it.
  std::vector<DWORD> gone{m.ID_PG};
  if (T_ELEM_PG* pE_PG = FindPG(m.ID_PG)) {
    if (pE_PG->Data.Id_Parent != m.db_ID_PG_parent)
      DbgAssertFailed(__FILE__, __LINE__, __func__, "pE_PG->Data.db_parent_id == pMsg->db_ID_PG_parent",
                      DBG_MODE_WARN);
    gone.clear();
    PG_Tree.DelBranch(pE_PG, NoteDeletedGroup, &gone, true);
  }
  LIST_ELEM* prev = nullptr;
  for (LIST_ELEM* p = PWT_List.GetFirst(); p;) {
    if (std::find(gone.begin(), gone.end(), static_cast<T_ELEM_PWT*>(p)->ID_GROUP) != gone.end()) {
      p = PWT_List.Del(p, prev);
    } else {
      prev = p;
      p = p->pNE;
    }
  }
}

}  // namespace

void WorkerStarted(std::atomic<LONG>& cnt) {
  std::lock_guard<std::mutex> hold(CountMtx);
  ++cnt;
}

void WorkerEnded(std::atomic<LONG>& cnt) {
  std::lock_guard<std::mutex> hold(CountMtx);
  --cnt;
  CountCv.notify_all();
}

bool WaitDataExchWorkers(DWORD ms) {
  std::unique_lock<std::mutex> hold(CountMtx);
  const bool done = CountCv.wait_for(hold, std::chrono::milliseconds(ms),
                                     [] { return cnt_CardFP_Workers == 0 && cnt_Update_Workers == 0; });
  if (!done)
    LOG_MSSG("DataExch workers: %i | %i still run after %u ms", cnt_CardFP_Workers.load(), cnt_Update_Workers.load(),
             ms);
  return done;
}

DWORD NotifyThrdFunct(T_WORKER_BLOCK* pBlock) {
  const BYTE* m = pBlock->Mssg;
  switch (reinterpret_cast<const MSSG_HDR*>(m)->Type) {
    case MSSG_TYPE_UPDATE_P_DATA: UpdatePerson(*reinterpret_cast<const MSSG_UPDATE_P_DATA*>(m)); break;
    case MSSG_TYPE_UPDATE_WT_DATA: UpdateSchedule(*reinterpret_cast<const MSSG_UPDATE_PG_WT_DATA*>(m)); break;
    case MSSG_TYPE_UPDATE_PG_DATA: UpdateGroup(*reinterpret_cast<const MSSG_UPDATE_PG_DATA*>(m)); break;
    default: break;
  }
  Finish(pBlock, DATA_EXCH_OK, sizeof(MSSG_HDR), cnt_Update_Workers);
  return 0;
}

DWORD CardThrdFunct(T_WORKER_BLOCK* pBlock) {
  const auto* m = reinterpret_cast<const MSSG_ADD_CARD*>(pBlock->Mssg);
  const DWORD Id_P = m->ID_P, Id_PG = m->ID_PG, Id_Card = m->ID_Card;
  const BYTE type = m->Hdr.Type;
  // The workstation changes its database only on a reply it got within its wait: work that
  // would answer after that is not done at all, or the devices and the database differ.
  const std::int64_t sent = pBlock->Rqst.TimeMs;
  const std::int64_t until = sent + static_cast<std::int64_t>(MssgReplyWaitS(type)) * 1000 - CARD_REPLY_MARGIN_MS;
  const auto inTime = [sent, until] { return sent == 0 || LinkNowMs() < until; };
  BYTE rslt;
  {
    SharedPWT hold;
    std::lock_guard<std::mutex> walk(CardWalkMtx);
    if (type == MSSG_TYPE_DEL_CARD) {
      rslt = hw_upload::DelCard(Id_P, Id_PG, Id_Card, inTime);
      if (rslt == DATA_EXCH_OK && !inTime()) rslt = DATA_EXCH_ERR_AUTH;
      // The person keeps the card: it goes back on the devices it was taken from.
      if (rslt == DATA_EXCH_ERR_AUTH) hw_upload::AddCard(Id_P, Id_PG, Id_Card);
    } else {
      rslt = hw_upload::AddCard(Id_P, Id_PG, Id_Card, inTime);
      if (rslt == DATA_EXCH_OK && !inTime()) rslt = DATA_EXCH_ERR_AUTH;
      // No device keeps a card the request failed for.
      if (rslt != DATA_EXCH_OK) hw_upload::DelCard(Id_P, Id_PG, Id_Card);
    }
  }
  if (rslt == DATA_EXCH_ERR_AUTH)
    LOG_MSSG("%s %u: не выполнено за время ожидания рабочей станции (%lld мс), отменено", MssgTypeTxt[type], Id_Card,
             static_cast<long long>(LinkNowMs() - sent));
  Finish(pBlock, rslt, sizeof(MSSG_HDR), cnt_CardFP_Workers);
  return 0;
}

namespace {

BYTE DelFP_Rqst(MSSG_DEL_FP* m) {
  const DWORD slot = m->ID_FP;
  // The terminals take a 16-bit record number: anything outside the slots would reach
  // another person's record.
  if (slot < 1 || slot > FP_NUM_OF_SLOTS) {
    LOG_MSSG("DEL_FP. Неверный номер отпечатка: %u", slot);
    return DATA_EXCH_WRONG_DATA;
  }
  BYTE rslt;
  {
    SharedPWT hold;
    rslt = hw_upload::DelFP(m->ID_P, m->ID_PG, slot);
  }
  if (rslt == DATA_EXCH_OK) {
    FP_SlotFree(slot);
    m->ID_FP = 0;  // the word at +12 of the reply image
  }
  return rslt;
}

BYTE AddFP_Rqst(T_WORKER_BLOCK* pBlock) {
  auto* m = reinterpret_cast<MSSG_ADD_FP*>(pBlock->Mssg);
  auto* r = reinterpret_cast<MSSG_ADD_FP_RSLT*>(pBlock->Mssg);
  const DWORD Id_P = m->ID_P, Id_PG = m->ID_PG;
  BYTE tmpl[FP_TMPL_LEN];
  std::memcpy(tmpl, m->Tmpl, sizeof tmpl);
  const DWORD slot = FP_SlotAlloc();
  if (slot == 0) {
    // No number to store the template under: nothing goes to the terminals.
    r->ID_FP = 0;
    return DATA_EXCH_NO_DATA;
  }
  BYTE rslt;
  BYTE undo = DATA_EXCH_OK;
  {
    SharedPWT hold;
    rslt = hw_upload::AddFP(Id_P, Id_PG, slot, tmpl);
    // Terminals that took the template before another failed must not keep it under a
    // number that goes to the next person.
    if (rslt != DATA_EXCH_OK) undo = hw_upload::DelFP(Id_P, Id_PG, slot);
  }
  if (rslt == DATA_EXCH_OK) {
    FP_SlotUse(slot);
    r->ID_FP = slot;
  } else {
    // A terminal may refuse the delete only because it never took the record; a slot kept
    // for every refused enrolment would run the numbers out, so it is freed either way.
    if (undo != DATA_EXCH_OK) LOG_MSSG("ADD_FP. Отпечаток %u не удален со всех терминалов: %u", slot, undo);
    FP_SlotFree(slot);
    r->ID_FP = 0;
  }
  return rslt;
}

}  // namespace

DWORD FPThrdFunct(T_WORKER_BLOCK* pBlock) {
  const BYTE type = reinterpret_cast<const MSSG_HDR*>(pBlock->Mssg)->Type;
  if (type == MSSG_TYPE_DEL_FP) {
    const BYTE rslt = DelFP_Rqst(reinterpret_cast<MSSG_DEL_FP*>(pBlock->Mssg));
    Finish(pBlock, rslt, sizeof(MSSG_HDR), cnt_CardFP_Workers);
  } else {
    const BYTE rslt = AddFP_Rqst(pBlock);
    Finish(pBlock, rslt, sizeof(MSSG_ADD_FP_RSLT), cnt_CardFP_Workers);
  }
  return 0;
}
