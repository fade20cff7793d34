// The client's schedules list and a department's schedule (see wt_schedlist.h).
#include "prj/gui/client/wt_schedlist.h"

#include <cstring>

#include "platform/base/codepage.h"
#include "prj/client/client.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/client/cdlg_wt_pg_schedule.h"

T_ELEM_WT eWT;

namespace {

// A failed check with the text the log and the warning box name.
void Check(bool cond, const char* text) {
  if (!cond && DbgAssertFailed(__FILE__, __LINE__, __func__, text, DBG_MODE_WARN)) DbgBreak();
}

T_ELEM_PG* NextPG(T_ELEM_PG* pE) { return static_cast<T_ELEM_PG*>(static_cast<LIST_ELEM*>(pE->pNE)); }

// The load's row reader: the buffer's schedule part starts from zero for every row, so that
// a row whose blob cannot be read keeps an empty schedule, not the one read before.
void ReadRow_WT_Load(T_DB_TBL_FIELD* row, void*) {
  std::memset(&eWT.DATA, 0, sizeof eWT.DATA);
  ReadRow_WT(row, nullptr);
}

// The order of the columns is the order of vals in SetPG_WT; the two must be changed together.
const T_DB_FIELD_NAME kPG_WT[2] = {"ID", "ID_WT_SCHEDULE"};

bool SetPG_WT(T_ELEM_PG* pE_PG, DWORD idWT) {
  T_DB_TBL_FIELD vals[2] = {};
  vals[0].SetVal_32(static_cast<std::int32_t>(pE_PG->Data.Id));
  vals[1].SetVal_32(static_cast<std::int32_t>(idWT));
  return DB_Update("PG", kPG_WT, 2, vals, static_cast<std::int32_t>(pE_PG->Data.Id));
}

}  // namespace

// The rows are read only while the list is empty, so a later call just renews the links of the
// departments. The blobs are read in a second pass, into the elements that the select has added.
void LoadList_WT() {
  if (WT_SchedList.GetCnt() == 0) {
    DB_Select("WT", arr_FieldNames_WT, NUM_OF_FIELDS_WT, nullptr, ReadRow_WT_Load, nullptr, arr_Fields_WT);
    // When reading the segment fails, Get_WT returns before it touches the schedule, and the
    // element keeps the zeros that ReadRow_WT_Load gave it.
    for (LIST_ELEM* p = WT_SchedList.GetFirst(); p; p = p->pNE) LoadWT_Blob(static_cast<T_ELEM_WT*>(p));
  }
  // With no schedules at all the links are left alone; otherwise the check below would report
  // every department that has a schedule id.
  if (WT_SchedList.GetCnt() == 0) return;
  for (auto* pE_PG = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); pE_PG; pE_PG = NextPG(pE_PG)) {
    if (pE_PG->Data.Id_WT == 0) continue;
    pE_PG->Data.pE_WT = WT_FindSched(pE_PG->Data.Id_WT);
    Check(pE_PG->Data.pE_WT != nullptr, "pE_PG->Data.pE_WT != NULL");
  }
}

void ReadRow_WT(T_DB_TBL_FIELD* row, void* editor) {
  if (!row || row[0].Type == DB_TBL_FIELD_TYPE_UNDEFINED || row[3].Type != DB_TBL_FIELD_TYPE_TEXT) return;
  eWT.iE = row[0].ToU32();
  eWT.ID = static_cast<std::int32_t>(eWT.iE);
  std::u16string name = Utf16FromCp1251(row[3].Bytes.Txt);
  // One place is kept for the closing zero. The buffer is shared by all rows, so it is cleared
  // before the copy, or the tail of a longer earlier name could remain.
  if (name.size() > WT_NAME_LEN - 1) name.resize(WT_NAME_LEN - 1);
  std::memset(eWT.NAME, 0, sizeof eWT.NAME);
  wcsncpy16(eWT.NAME, WT_NAME_LEN, name);
  // The whole buffer is copied, DATA included: zeros during the load, or whatever the caller has
  // left in eWT.DATA when it calls this function directly.
  auto* pE_WT = static_cast<T_ELEM_WT*>(WT_SchedList.AddKeepId(&eWT, sizeof eWT));
  Check(pE_WT && pE_WT->iE == eWT.iE, "pE_WT->iE == eWT.iE");
  if (pE_WT && editor) static_cast<cDlg_WT_PG_Schedule*>(editor)->AddRow(pE_WT);
}

bool LoadWT_Blob(T_ELEM_WT* pE) { return pE && DB_ReadBlob("WT", "DATA", pE->ID, Get_WT, &pE->DATA, 0); }

bool Get_WT(isc_blob_handle* blob, void* user, std::int32_t) {
  auto* s = static_cast<W_SCHHEDULE*>(user);
  ISC_STATUS_ARRAY status{};
  BYTE seg[W_SCHHEDULE_SIZE];
  unsigned short len = 0;
  const ISC_STATUS rc = isc_get_segment(status, blob, &len, sizeof seg, reinterpret_cast<ISC_SCHAR*>(seg));
  // isc_segment: the stored segment goes on past the 250 bytes, which are read.
  if (rc != 0 && status[1] != isc_segment && status[1] != isc_segstr_eof) {
    LogLocker hold;
    LOG_MSSG("GET_DATA_T. isc_get_segment. blob_seg_len: %u   cnt_Bytes: %u:", len, unsigned{W_SCHHEDULE_SIZE});
    DB_LogStatusLines(status);
    return false;
  }
  // At the end of the blob no segment was delivered, so the reader is given a length of zero.
  if (status[1] == isc_segstr_eof) len = 0;
  WT_ReadSchedSeg(seg, len, *s);
  return true;
}

bool Write_WT_Data(isc_blob_handle* blob, void* user, std::int32_t) {
  BYTE img[W_SCHHEDULE_SIZE];
  W_SCHHEDULE_ToImage(*static_cast<const W_SCHHEDULE*>(user), img);
  ISC_STATUS_ARRAY status{};
  if (isc_put_segment(status, blob, sizeof img, reinterpret_cast<const ISC_SCHAR*>(img)) == 0) return true;
  LogLocker hold;
  LogStart();
  LogStamp();
  LogAppend("%s. %s\r\n", "Write_WT_Data", "\"isc_put_segment\"");
  LogMidnightCheck();
  LogAppend("%s\r\n", "PUT_DATA_T");
  LogWriteLine();
  DB_LogStatusLines(status);
  return false;
}

T_ELEM_WT* WT_FindSched(DWORD id) { return id ? static_cast<T_ELEM_WT*>(WT_SchedList.Find(id)) : nullptr; }

// The database is written first and the element changes only after success, so a failed update
// leaves the old link in memory. PG_DetachWT keeps the same order.
bool PG_AttachWT(T_ELEM_PG* pE_PG, T_ELEM_WT* pE_WT) {
  if (!pE_PG || !pE_WT || !SetPG_WT(pE_PG, static_cast<DWORD>(pE_WT->ID))) return false;
  pE_PG->Data.Id_WT = static_cast<DWORD>(pE_WT->ID);
  pE_PG->Data.pE_WT = pE_WT;
  return true;
}

bool PG_DetachWT(T_ELEM_PG* pE_PG) {
  if (!pE_PG || !SetPG_WT(pE_PG, 0)) return false;
  pE_PG->Data.Id_WT = 0;
  pE_PG->Data.pE_WT = nullptr;
  return true;
}

// "12,,7" gives 12 and 7, while "12, 7" is refused for its blank. A null text is a valid empty
// list and returns true.
bool WT_ParseMrvObjs(const char* text, std::vector<DWORD>* ids) {
  ids->clear();
  if (!text) return true;
  std::uint64_t v = 0;
  bool digits = false;
  for (const char* p = text;; ++p) {
    if (*p >= '0' && *p <= '9') {
      v = v * 10 + static_cast<unsigned>(*p - '0');
      // The test follows each digit, so the 64-bit value cannot wrap: 4294967295 is accepted,
      // 4294967296 ends the loop as an error.
      if (v > 0xFFFFFFFFu) break;
      digits = true;
      continue;
    }
    if (*p != ',' && *p != 0) break;
    // `digits` tells an empty item from the number 0: "0" is stored, nothing between two commas is
    // not.
    if (digits) ids->push_back(static_cast<DWORD>(v));
    v = 0;
    digits = false;
    if (*p == 0) return true;
  }
  // Numbers collected before the bad character are dropped too, so the caller gets the full list
  // or none of it.
  ids->clear();
  return false;
}

std::vector<DWORD> WT_MrvObjs(const T_PG_DATA& d) {
  std::vector<DWORD> ids;
  if (!WT_ParseMrvObjs(d.MRV_Objs, &ids))
    LOG_MSSG("WT_MrvObjs. Подразделение %u: список объектов учёта не из чисел - не учитывается", d.Id);
  return ids;
}

int WT_MrvObjsCount(const T_PG_DATA& d) { return static_cast<int>(WT_MrvObjs(d).size()); }

int WT_SendUpdate(DWORD idWT, const W_SCHHEDULE* pSchedule, BYTE bNew, DWORD idPG) {
  BYTE img[W_SCHHEDULE_SIZE];
  // Without a schedule the image stays unfilled and a null pointer is sent on in its place.
  if (pSchedule) W_SCHHEDULE_ToImage(*pSchedule, img);
  return Send_UPDATE_PG_WT_DATA(idWT, pSchedule ? img : nullptr, bNew, idPG);
}
