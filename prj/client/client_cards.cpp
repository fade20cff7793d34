// Card and fingerprint requests of the personnel editor (see client.h): the devices are
// changed through Server first, the database only after Server reported success.
//
// Card numbers are 32-bit unsigned while the INTEGER columns are signed: they are bound as
// parameters of the column's signed type, so a number of 2^31 and more matches its row.
#include <algorithm>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "prj/client/client.h"
#include "prj/client/init.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/server/mssg_types.h"
#include "schema/wt/wt_curr_user.h"

namespace {

T_DB_TBL_FIELD Int32(DWORD v) {
  T_DB_TBL_FIELD f{};
  f.SetVal_32(static_cast<std::int32_t>(v));
  return f;
}
T_DB_TBL_FIELD Int64(std::uint64_t v) {
  T_DB_TBL_FIELD f{};
  f.SetVal_64(v);
  return f;
}

std::uint64_t NowSec() { return static_cast<std::uint64_t>(SysClock().NowUtcMs() / 1000); }

// A card request (ADD_CARD or DEL_CARD) and its result byte, 13 without a reply. A request
// sent but not answered may have been carried out on the devices while its reply was lost:
// it is asked once more (a new request; the devices take a card they hold, or drop one they
// do not, as done), so that its answer says what the devices hold.
int CardRqst(BYTE type, DWORD idP, DWORD idPG, DWORD card, int timeout, const char* sendLog) {
  for (int i = 0; i < 2; ++i) {
    alignas(4) MSSG_ADD_CARD m{};
    InitMssg(&m.Hdr, type, sizeof m);
    m.ID_P = idP;
    m.ID_PG = idPG;
    m.ID_Card = card;
    LOG_MSSG(i == 0 ? "%s" : "%s: нет ответа, повтор", sendLog);
    bool sent = false;
    if (Exchange(clCnfg.ServerIP, ClSrvPort, &m.Hdr, sizeof(MSSG_HDR), timeout, &sent)) return m.Hdr.Data;
    if (!sent) break;
  }
  return DATA_EXCH_NO_REPLY;
}

// Rows of a numeric select with bound values; -1 when it failed.
std::int32_t CountRows(const char* stmt, const T_DB_TBL_FIELD* params, int n) {
  std::int32_t cnt = 0;
  return DB_Select(stmt, 1, static_cast<DB_READ_ROW_RAW>(nullptr), &cnt, params, n) ? cnt : -1;
}

// The person's row (STAFF or VISITORS, the same columns) with only the given columns set.
bool UpdateStaff(DWORD idP, std::initializer_list<std::pair<int, T_DB_TBL_FIELD>> cols, const char* tbl = "STAFF") {
  T_DB_TBL_FIELD vals[NUM_OF_FIELDS_STAFF] = {};
  for (const auto& c : cols) vals[c.first] = c.second;
  return DB_Update(tbl, arr_FieldNames_STAFF, NUM_OF_FIELDS_STAFF, vals, static_cast<std::int32_t>(idP));
}

bool IsStaff(const char* tbl) { return !tbl || std::strcmp(tbl, "STAFF") == 0; }

}  // namespace

int WriteCard(DWORD idP, DWORD idPG, DWORD card) {
  LOG_MSSG("WriteCard: %u   %u   %10u", idP, idPG, card);
  if (card == 0) return DATA_EXCH_OK;
  const int r = CardRqst(MSSG_TYPE_ADD_CARD, idP, idPG, card, CL_CARD_FP_TIMEOUT, "Send ADD_CARD");
  if (r != DATA_EXCH_OK) LOG_MSSG("Err. Write card: %u %u %u %s", idP, idPG, card, DataExchRsltTextA(r).c_str());
  return r;
}

int AddCard(DWORD idP, DWORD idPG, DWORD card, std::uint64_t* pT, const char* tbl) {
  LOG_MSSG("AddCard: %u   %u   %10u", idP, idPG, card);
  if (card == 0) return DATA_EXCH_OK;
  if (IsStaff(tbl)) tbl = "STAFF";
  const T_DB_TBL_FIELD byCard[] = {Int32(card)};
  std::int32_t holders = CountRows("SELECT ID FROM STAFF WHERE ID_CARD=?", byCard, 1);
  // A visitor's card is held by no member of staff and by no other visitor.
  if (holders == 0 && !IsStaff(tbl)) {
    const std::string q = std::string("SELECT ID FROM ") + tbl + " WHERE ID_CARD=?";
    holders = CountRows(q.c_str(), byCard, 1);
  }
  if (holders < 0) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
    return DATA_EXCH_ERR_DB;
  }
  if (holders > 0) return DATA_EXCH_ALREADY_EXISTS;
  const int r = WriteCard(idP, idPG, card);
  if (r != DATA_EXCH_OK) {
    LOG_MSSG("Err. Add card: %u %u %u %s", idP, idPG, card, DataExchRsltTextA(r).c_str());
    return r;
  }
  const bool given = pT && *pT != 0;
  const std::uint64_t t = given ? *pT : NowSec();
  if (pT) *pT = t;
  if (!UpdateStaff(idP, {{STAFF_ID_CARD, Int32(card)},
                         {STAFF_CARD_ASSIGN_T, Int64(t)},
                         {STAFF_CARD_ASSIGN_BY, Int32(static_cast<DWORD>(CurrUserID))}},
                   tbl)) {
    LOG_MSSG("Err. Write card. DB_Update(%s). %u %u %u", tbl, idP, idPG, card);
    return DATA_EXCH_ERR_DB;
  }
  LOG_MSSG("UPDATE STAFF CARD: %u   %u   %10u   ", idP, idPG, card);
  LOG_MSSG("INSERT CARD:   %u   %u   %10u", idP, idPG, card);
  if (given) {
    LOG_MSSG("UPDATE CARD: %u   %u   %10u", idP, idPG, card);
    const T_DB_TBL_FIELD open[] = {Int64(t), Int32(idP), Int32(card)};
    if (CountRows("SELECT  CREATED_T from CARDS WHERE CREATED_T=? and ID_P=? and ID_CARD=? and "
                  "((DEL_T is null) or (DEL_T=0))",
                  open, 3) > 0)
      return DATA_EXCH_OK;
  }
  T_DB_TBL_FIELD vals[NUM_OF_FIELDS_CARDS] = {};
  vals[0] = Int32(card);                                  // ID_CARD
  vals[1] = Int32(static_cast<DWORD>(CurrUserID));        // CREATED_BY
  vals[2] = Int64(t);                                     // CREATED_T
  vals[7] = Int32(idP);                                   // ID_P
  vals[8] = Int32(idPG);                                  // ID_PG
  return DB_Insert_0("CARDS", arr_FieldNames_CARDS, NUM_OF_FIELDS_CARDS, vals) ? DATA_EXCH_OK : DATA_EXCH_ERR_DB;
}

int DelPersonCard(DWORD idP, DWORD idPG, DWORD card, std::uint64_t t, int reason, const char* tbl) {
  LOG_MSSG("Del Card: %10u  %u", idP, card);
  if (card == 0) return DATA_EXCH_OK;
  const int r = CardRqst(MSSG_TYPE_DEL_CARD, idP, idPG, card, CL_RQST_TIMEOUT, "Send DEL_CARD");
  if (r != DATA_EXCH_OK) {
    LOG_MSSG("%s", DataExchRsltTextA(r).c_str());
    return r;
  }
  if (reason > 1) {
    const T_DB_TBL_FIELD byId[] = {Int32(idP)};
    const std::string q = std::string("UPDATE ") + (IsStaff(tbl) ? "STAFF" : tbl) + " SET ID_CARD=null WHERE (ID=?) ";
    if (!DB_Exe(q.c_str(), byId, 1)) return DATA_EXCH_ERR_DB;
  }
  // The binding is the open history row of its assignment time. A person row that does not
  // carry that time (written before it was kept, or by other means: CARD_ASSIGN_T NULL or
  // another value) names no row, and the card's open rows of this person are closed instead.
  const T_DB_TBL_FIELD binding[] = {Int32(card), Int32(idP), Int64(t)};
  const std::int32_t exact = CountRows(
      "SELECT ID_CARD FROM CARDS WHERE (ID_CARD=?) AND (ID_P=?) AND (CREATED_T=?) AND "
      "((DEL_T IS NULL) OR (DEL_T=0))",
      binding, 3);
  if (exact < 0) return DATA_EXCH_ERR_DB;
  const T_DB_TBL_FIELD close[] = {Int64(NowSec()), Int32(static_cast<DWORD>(CurrUserID)),
                                  Int32(static_cast<DWORD>(reason)), Int32(card), Int32(idP), Int64(t)};
  const char* stmt = exact > 0 ? "UPDATE CARDS SET DEL_T=?, DEL_BY=?, DEL_REASON=? WHERE (ID_CARD=?) AND (ID_P=?) AND "
                                 "(CREATED_T=?) AND ((DEL_T IS NULL) OR (DEL_T=0))"
                               : "UPDATE CARDS SET DEL_T=?, DEL_BY=?, DEL_REASON=? WHERE (ID_CARD=?) AND (ID_P=?) AND "
                                 "((DEL_T IS NULL) OR (DEL_T=0))";
  if (exact == 0)
    LOG_MSSG("Del Card: %u  %u  no binding at %llu, the open ones closed", idP, card,
             static_cast<unsigned long long>(t));
  return DB_Exe(stmt, close, exact > 0 ? 6 : 5) ? DATA_EXCH_OK : DATA_EXCH_ERR_DB;
}

int AddFP(DWORD idP, DWORD idPG, DWORD* pSlot) { return AddFP(idP, idPG, pSlot, nullptr); }

int AddFP(DWORD idP, DWORD idPG, DWORD* pSlot, const BYTE* tmpl) {
  LOG_MSSG("AddFP: %u   %u  ", idP, idPG);
  if (pSlot) *pSlot = 0;
  alignas(4) BYTE buf[sizeof(MSSG_ADD_FP)] = {};
  auto* m = reinterpret_cast<MSSG_ADD_FP*>(buf);
  InitMssg(&m->Hdr, MSSG_TYPE_ADD_FP, sizeof *m);
  m->ID_P = idP;
  m->ID_PG = idPG;
  if (tmpl) {
    std::memset(m->Tmpl, 0, sizeof m->Tmpl);
    std::memcpy(m->Tmpl, tmpl, std::min<std::size_t>(sizeof m->Tmpl, FP_TMPL_LEN));
  } else {
    CopyFP_Tmpl(m->Tmpl, sizeof m->Tmpl);
  }
  LOG_MSSG("Send ADD_FP");
  // A busy Server answers with the bare header: its result is taken, not "no reply".
  if (!Exchange(clCnfg.ServerIP, ClSrvPort, &m->Hdr, sizeof(MSSG_ADD_FP_RSLT), CL_CARD_FP_TIMEOUT, nullptr, true))
    return DATA_EXCH_NO_REPLY;
  if (m->Hdr.Data != DATA_EXCH_OK) return m->Hdr.Data;
  const DWORD slot = reinterpret_cast<MSSG_ADD_FP_RSLT*>(buf)->ID_FP;
  if (pSlot) *pSlot = slot;
  if (!UpdateStaff(idP, {{STAFF_ID_FP, Int32(slot)}})) {
    LOG_MSSG("Err. Write UD_FP. DB_Update(STAFF). %u %u %u", idP, idPG, slot);
    return DATA_EXCH_ERR_DB;
  }
  return DATA_EXCH_OK;
}

int DelFP(DWORD idP, DWORD idPG, DWORD slot) {
  LOG_MSSG("DelFP: %u   %u  ", idP, idPG);
  alignas(4) MSSG_DEL_FP m{};
  InitMssg(&m.Hdr, MSSG_TYPE_DEL_FP, sizeof m);
  m.ID_P = idP;
  m.ID_PG = idPG;
  m.ID_FP = slot;
  if (!Exchange(clCnfg.ServerIP, ClSrvPort, &m.Hdr, sizeof(MSSG_HDR), CL_CARD_FP_TIMEOUT)) return DATA_EXCH_NO_REPLY;
  if (m.Hdr.Data != DATA_EXCH_OK) return m.Hdr.Data;
  const T_DB_TBL_FIELD byId[] = {Int32(idP)};
  if (!DB_Exe("UPDATE STAFF SET ID_FP=0 WHERE (ID=?)", byId, 1)) {
    LOG_MSSG("Err. DelFP. DB_Update(STAFF). %u %u %u", idP, idPG, slot);
    return DATA_EXCH_ERR_DB;
  }
  return DATA_EXCH_OK;
}
