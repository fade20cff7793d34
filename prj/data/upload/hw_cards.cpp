// Card and fingerprint upload (see hw_cards.h).
#include "hw_cards.h"

#include <cstring>
#include <optional>
#include <string>
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/funct/u_db.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "platform/base/clock.h"
#include "eth_udp_dev.h"
#include "mrvt1_udp_dev.h"
#include "mrvt2_udp_dev.h"
#include "plx_udp_dev.h"
#include "zrg_udp_dev.h"

namespace hw_upload {

// Puts cards and fingerprints on access devices, or takes them off, by walking from a person group
// through its permissions, access objects and access points to the devices attached there. PG_Tree
// therefore has to be loaded, permissions included, before a request can reach a device. A card
// request holds all five family locks for its whole walk, because it sets the destination address
// on sender objects shared by many devices. WritePG_Cards sends a group's cards again from
// CardsList, which LoadCardsList must have filled first.
C_LIST CardsList;

namespace {

// Reverses the byte order, so 0x12345678 becomes 0x78563412. The log lines print the serial number
// in this order in decimal, then as stored in hex.
DWORD Swap32(DWORD v) {
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// The card number as the devices take it: most significant byte first.
void CardBytes(DWORD card, BYTE (&b)[4]) {
  // Shifting makes the result independent of the host's byte order: card 12345678 (0x00BC614E)
  // gives 00 BC 61 4E.
  b[0] = static_cast<BYTE>(card >> 24);
  b[1] = static_cast<BYTE>(card >> 16);
  b[2] = static_cast<BYTE>(card >> 8);
  b[3] = static_cast<BYTE>(card);
}

const char* TypeName(DWORD type) { return type < NUM_OF_DEV_TYPES ? DevTypeTxt[type] : "?"; }

// The first steps of every device operation: the group, or the result that ends it.
T_ELEM_PG* FindGroup(DWORD Id_PG, BYTE* pRslt) {
  // *pRslt is written only on a refusal, so callers set it to DATA_EXCH_OK beforehand and use it
  // only when null comes back.
  if (Id_PG == 0) {
    LOG_MSSG("Err. %u PG not found", Id_PG);
    *pRslt = DATA_EXCH_WRONG_DATA;
    return nullptr;
  }
  // An empty tree gets its own result, so the caller can tell "nothing loaded yet" from a wrong
  // group ID.
  if (!PG_Tree.GetFirst()) {
    *pRslt = DATA_EXCH_NO_DATA;
    return nullptr;
  }
  T_ELEM_PG* pE_PG = FindPG(Id_PG);
  if (!pE_PG) {
    LOG_MSSG("Err. %u PG not found", Id_PG);
    *pRslt = DATA_EXCH_WRONG_DATA;
    return nullptr;
  }
  // Without this check a group with no permissions would reach no device and still be reported as
  // a success.
  if (!pE_PG->Data.list_AO.GetFirst()) {
    *pRslt = DATA_EXCH_ERR_NO_PZ;
    return nullptr;
  }
  return pE_PG;
}

// Calls fn(device) for every device attached to an access point of the group's permitted
// access objects, in list order.
template <class F>
void ForEachDev(T_ELEM_PG* pE_PG, F&& fn) {
  // Nothing filters duplicates: a device attached to two of the visited access points gets fn
  // twice, and counts twice if it fails both times.
  for (LIST_ELEM* p = pE_PG->Data.list_AO.GetFirst(); p; p = p->pNE) {
    T_ELEM_AO* pAO = static_cast<T_ELEM_PG_AO*>(p)->pAO;
    if (!pAO) continue;
    for (LIST_ELEM* a = pAO->list_AP.GetFirst(); a; a = a->pNE) {
      T_DEV_DATA* pDev = static_cast<T_ELEM_AP_DEV*>(a)->Data.pDev;
      if (pDev) fn(pDev);
    }
  }
}

// The five family locks, taken in the fixed order; released in reverse by the destructor.
class FamilyLocks {
 public:
  explicit FamilyLocks(DWORD op) {
    const struct {
      HANDLE h;
      DWORD type;
    } fam[5] = {
        {_ETH_UDP_DEV::hDevMtx, DEV_TYPE_QX_UDP},     {_PLX_UDP_DEV::hDevMtx, DEV_TYPE_PLX_UDP},
        {_ZRG_UDP_DEV::hDevMtx, DEV_TYPE_ZRG_UDP},    {_MRVT1_UDP_DEV::hDevMtx, DEV_TYPE_MRVT1_UDP},
        {_MRVT2_UDP_DEV::hDevMtx, DEV_TYPE_MRVT2_UDP},
    };
    for (int i = 0; i < 5; ++i) {
      // A lock that was not obtained still occupies its slot. Held() turns true only after all
      // five report State 1, so callers must test it before sending.
      lock_[i].emplace(fam[i].h, fam[i].type, op);
      // No point waiting for the others: nothing is sent without all five.
      if (lock_[i]->State != 1) return;
    }
    held_ = true;
  }
  ~FamilyLocks() {
    // After an early return the later slots are empty, and reset() on an empty optional does
    // nothing, so a partial set unwinds the same way.
    for (int i = 4; i >= 0; --i) lock_[i].reset();
  }
  bool Held() const { return held_; }

 private:
  std::optional<cDevLock> lock_[5];
  bool held_ = false;
};

// The card command of one device; false when it failed. Types without card storage here
// (QX on a serial line: its cards are written by the line's own program) count as done.
bool CardToDev(T_DEV_DATA* pDevData, const BYTE (&card)[4], bool add) {
  // The type selects both the cast and the sender object. SetDstAddr must come before the command
  // in each branch, since the sender may still hold the address of the previous device; the
  // caller's family locks keep the pair together.
  switch (pDevData->Data.Type) {
    case DEV_TYPE_QX_UDP: {
      auto* pQx = static_cast<T_DEV_DATA_QX_UDP*>(pDevData);
      const T_VALS_QX_ETH_CONN& c = pQx->DevData.Vals_QX_ETH_CONN;
      // The channel number indexes arr_QX_UDP_Devs below, so an out-of-range value fails this
      // device before the array is touched.
      if (c.I_CH.Val >= static_cast<DWORD>(NUM_OF_ETH_CH)) {
        LOG_MSSG("Err. QX channel: %u", c.I_CH.Val);
        return false;
      }
      _QX_UDP_DEV& ch = ETH_UDP_Dev.arr_QX_UDP_Devs[c.I_CH.Val];
      // Each channel has its own port: channel 2 is addressed at ETH_QX_CH_PORT + 2.
      ch.SetDstAddr(c.IP_ADDR.Val, ETH_QX_CH_PORT + static_cast<int>(c.I_CH.Val));
      const BYTE addr = static_cast<BYTE>(c.I_DEV.Val);
      return add ? ch.WriteUserID(addr, card) : ch.DelUserID(addr, card);
    }
    case DEV_TYPE_PLX_UDP: {
      auto* pDev = static_cast<T_DEV_DATA_PLX*>(pDevData);
      PLX_UDP_Dev.SetDstAddr(pDev->DevData.Vals_PLX_CONN.IP_ADDR.Val, DEV_CMMND_PORT);
      DBG_ASSERT(pDev->DevData.Vals_PLX_CONN.SN.Val == pDevData->Data.SN);
      return add ? PLX_UDP_Dev.WriteID(pDevData->Data.SN, card) : PLX_UDP_Dev.DelID(pDevData->Data.SN, card);
    }
    case DEV_TYPE_ZRG_UDP: {
      auto* pDev = static_cast<T_DEV_DATA_ZRG*>(pDevData);
      ZRG_UDP_Dev.SetDstAddr(pDev->DevData.Vals_ZRG_CONN.IP_ADDR.Val, DEV_CMMND_PORT);
      DBG_ASSERT(pDev->DevData.Vals_ZRG_CONN.SN.Val == pDevData->Data.SN);
      return add ? ZRG_UDP_Dev.WriteID(pDevData->Data.SN, card) : ZRG_UDP_Dev.DelID(pDevData->Data.SN, card);
    }
    case DEV_TYPE_MRVT1_UDP:
    case DEV_TYPE_MRVT2_UDP: {
      auto* pDev = static_cast<T_DEV_DATA_MRVT*>(pDevData);
      // The tick lives in the device's own data, so devices sharing one sender object keep
      // separate values.
      DWORD* pTick = &pDev->DevData.LastCmdTick;
      const DWORD SN = pDevData->Data.SN;
      DBG_ASSERT(pDev->DevData.Vals_MRVT_CONN.SN.Val == pDevData->Data.SN);
      if (pDevData->Data.Type == DEV_TYPE_MRVT1_UDP) {
        MRVT1_UDP_Dev.SetDstAddr(pDev->DevData.Vals_MRVT_CONN.IP_ADDR.Val, DEV_CMMND_PORT);
        return add ? MRVT1_UDP_Dev.WriteID(SN, pTick, card) : MRVT1_UDP_Dev.DelID(SN, pTick, card);
      }
      MRVT2_UDP_Dev.SetDstAddr(pDev->DevData.Vals_MRVT_CONN.IP_ADDR.Val, DEV_CMMND_PORT);
      return add ? MRVT2_UDP_Dev.WriteID(SN, pTick, card) : MRVT2_UDP_Dev.DelID(SN, pTick, card);
    }
    default:
      return true;
  }
}

// The default serves both MRVT types. Other types do not get here, because CardToDev reports them
// as done.
const char* DelErrFmt(DWORD type) {
  switch (type) {
    case DEV_TYPE_QX_UDP: return "QX Err: %i";
    case DEV_TYPE_PLX_UDP: return "PLX Err: %i";
    case DEV_TYPE_ZRG_UDP: return "ZRG Err: %i";
    default: return "MRVT Err: %i";
  }
}

BYTE CardOp(DWORD Id_P, DWORD Id_PG, DWORD Id_Card, bool add, const std::function<bool()>& goOn) {
  LOG_MSSG(add ? " _____ Addard: %u %u %u" : " _____ DelCard: %u %u %u", Id_P, Id_PG, Id_Card);
  BYTE rslt = DATA_EXCH_OK;
  T_ELEM_PG* pE_PG = FindGroup(Id_PG, &rslt);
  if (!pE_PG) return rslt;

  BYTE card[4];
  CardBytes(Id_Card, card);
  // Taken only after the group was accepted, so a refused request locks nothing; held until
  // return, which covers the whole walk.
  FamilyLocks locks(add ? LT_ADD_CARD : LT_DEL_CARD);
  if (!locks.Held()) return DATA_EXCH_HW_SYNCH_ERR;

  int errs = 0;
  bool stopped = false;
  ForEachDev(pE_PG, [&](T_DEV_DATA* pDev) {
    // ForEachDev cannot be broken off, so `stopped` turns the remaining visits into no-ops and
    // keeps goOn from being asked again. An empty goOn means no limit.
    if (stopped || (goOn && !goOn())) {
      stopped = true;
      return;
    }
    const DWORD type = pDev->Data.Type;
    if (add)
      LOG_MSSG("Writting card %08u to %s %08u | %08X", Id_Card, TypeName(type), Swap32(pDev->Data.SN), pDev->Data.SN);
    else
      LOG_MSSG("Deleting card %u from %s %08u | %08X", Id_Card, TypeName(type), Swap32(pDev->Data.SN), pDev->Data.SN);
    // A failure does not end the walk; the other devices still get the command. The number logged
    // for a delete is the running count, not a device error code.
    if (CardToDev(pDev, card, add)) return;
    ++errs;
    if (!add) LOG_MSSG(DelErrFmt(type), errs);
  });
  // A stop outranks counted errors. Devices handled before it keep the change; nothing is rolled
  // back.
  if (stopped) {
    LOG_MSSG(add ? "Card %u: writing stopped, the request is too old" : "Card %u: deleting stopped, the request is too old",
             Id_Card);
    return DATA_EXCH_ERR_AUTH;
  }
  return errs ? DATA_EXCH_ERR_HW : DATA_EXCH_OK;
}

BYTE FpOp(DWORD Id_P, DWORD Id_PG, DWORD rec, const BYTE* pTmpl) {
  // A null template is what selects deletion, so an add must always pass a buffer.
  const bool add = pTmpl != nullptr;
  LOG_MSSG(add ? " _____ AddFP: %u %u %u" : " _____ DelFP: %u %u %u", Id_P, Id_PG, rec);
  BYTE rslt = DATA_EXCH_OK;
  T_ELEM_PG* pE_PG = FindGroup(Id_PG, &rslt);
  if (!pE_PG) return rslt;

  int errs = 0;
  ForEachDev(pE_PG, [&](T_DEV_DATA* pDevData) {
    // Other types are skipped without an error, so a group with no MRVT2 device yields
    // DATA_EXCH_OK.
    if (pDevData->Data.Type != DEV_TYPE_MRVT2_UDP) return;
    auto* pDev = static_cast<T_DEV_DATA_MRVT*>(pDevData);
    LOG_MSSG(add ? "Writting FP %08u to %s %08u | %08X" : "Deleting FP %08u to %s %08u | %08X", rec,
             TypeName(DEV_TYPE_MRVT2_UDP), Swap32(pDevData->Data.SN), pDevData->Data.SN);
    DBG_ASSERT(pDev->DevData.Vals_MRVT_CONN.SN.Val == pDevData->Data.SN);
    const DWORD IP = pDev->DevData.Vals_MRVT_CONN.IP_ADDR.Val;
    DWORD* pTick = &pDev->DevData.LastCmdTick;
    const WORD r = static_cast<WORD>(rec);
    const LONG res = add ? MRVT2_UDP_Dev.WriteFP(IP, pDevData->Data.SN, pTick, r, pTmpl)
                         : MRVT2_UDP_Dev.LockDelFP(IP, pDevData->Data.SN, pTick, r);
    // Zero means success here, the reverse of the bool that the card commands return.
    if (res != 0) ++errs;
  });
  return errs ? DATA_EXCH_ERR_HW : DATA_EXCH_OK;
}

// An integer column whatever width the layer read it with; 0 for NULL.
std::int64_t FieldInt(const T_DB_TBL_FIELD& f) {
  switch (f.Type) {
    case DB_TBL_FIELD_TYPE_64: return static_cast<std::int64_t>(f.Bytes.Val_64);
    case DB_TBL_FIELD_TYPE_32: return f.Bytes.Val_32;
    case DB_TBL_FIELD_TYPE_16: return static_cast<std::int16_t>(f.Bytes.Val_16);
    case DB_TBL_FIELD_TYPE_8: return f.Bytes.Val_8;
    default: return 0;
  }
}

// Columns of the card list's select.
enum { CL_ID_CARD, CL_CREATED_T, CL_DEL_T, CL_ID_P, CL_ID_PG, CL_ID_WT_SCHEDULE, CL_FIO, CL_ID_FP, CL_COLS };

void GetRowData_Card(T_DB_TBL_FIELD* f, void*) {
  // The columns are read by position, so the enum must keep the order of the select in
  // LoadCardsList. A card without a creation time is left out.
  if (f[CL_CREATED_T].Type == DB_TBL_FIELD_TYPE_UNDEFINED || FieldInt(f[CL_CREATED_T]) == 0) return;
  // No person of the binding's group holds it.
  if (f[CL_FIO].Type != DB_TBL_FIELD_TYPE_TEXT || f[CL_FIO].Bytes.Txt[0] == 0) return;
  T_ELEM_CARD e;
  e.Data.Id_P = static_cast<DWORD>(FieldInt(f[CL_ID_P]));
  e.Data.Id_PG = static_cast<DWORD>(FieldInt(f[CL_ID_PG]));
  e.Data.Id_Card = static_cast<DWORD>(FieldInt(f[CL_ID_CARD]));
  e.Data.Created_T = FieldInt(f[CL_CREATED_T]);
  // A NULL deletion time becomes 0, which WritePG_Cards takes as no end date.
  e.Data.Del_T = FieldInt(f[CL_DEL_T]);
  CardsList.Add(&e, sizeof e);
}

}  // namespace

BYTE AddCard(DWORD Id_P, DWORD Id_PG, DWORD Id_Card, const std::function<bool()>& goOn) {
  return CardOp(Id_P, Id_PG, Id_Card, true, goOn);
}

BYTE DelCard(DWORD Id_P, DWORD Id_PG, DWORD Id_Card, const std::function<bool()>& goOn) {
  return CardOp(Id_P, Id_PG, Id_Card, false, goOn);
}

BYTE AddFP(DWORD Id_P, DWORD Id_PG, DWORD rec, const BYTE* pTmpl) {
  // Stands in for a missing template, because passing null on would make FpOp delete the record.
  static const BYTE none[MRVT2_FP_REC_LEN] = {};
  return FpOp(Id_P, Id_PG, rec, pTmpl ? pTmpl : none);
}

BYTE DelFP(DWORD Id_P, DWORD Id_PG, DWORD rec) { return FpOp(Id_P, Id_PG, rec, nullptr); }

bool LoadCardsList() {
  // Emptied first so that a reload does not append to the old rows; if the select fails, the old
  // list is gone all the same.
  CardsList.Clear();
  return DB_Select(
      "select c.id_card, c.created_t, c.del_t, c.id_P, c.id_pg,     s.ID_WT_SCHEDULE,     s.SURNAME || ' ' || "
      "left(s.name, 1) || '.' || left(s.PATRONYMIC,1) || '.' AS FIO, s.ID_FP     from cards c    left join     "
      "staff s     on c.id_p= s.id and c.id_pg=s.id_group      ORDER by  s.id",
      CL_COLS, GetRowData_Card, nullptr);
}

bool WritePG_Cards(T_ELEM_PG* pE_PG) {
  if (!pE_PG) return false;
  // Read once, so every card is judged against the same moment.
  const std::int64_t now = Time64();
  int fails = 0;
  BYTE last = DATA_EXCH_OK;
  for (LIST_ELEM* p = CardsList.GetFirst(); p; p = p->pNE) {
    const T_CARD_DATA& c = static_cast<T_ELEM_CARD*>(p)->Data;
    // With now = 1000, a card with Del_T 1000 is skipped, while 1001 or 0 is still written.
    if (c.Id_Card == 0 || (c.Del_T != 0 && c.Del_T <= now) || !pE_PG->Data.list_AO.GetFirst()) continue;
    if (c.Id_PG != pE_PG->Data.Id) continue;
    // Each call takes and releases the family locks itself, so other operations can run between
    // two cards.
    const BYTE r = AddCard(c.Id_P, c.Id_PG, c.Id_Card);
    if (r != DATA_EXCH_OK) {
      ++fails;
      // Only the latest failure is kept for the log text; a later success does not clear it.
      last = r;
    }
  }
  if (!fails) return true;
  std::string text = DataExchRsltTextA(last).substr(0, 259);
  text += "\r\n";
  LogLocker hold;
  LogWriteRaw(text.data(), static_cast<std::int32_t>(text.size()));
  return false;
}

}  // namespace hw_upload
