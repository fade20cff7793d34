// The person-group tree's load and save (see pg_tree.h).
#include "prj/data/pg_tree.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "schema/wt/wt_curr_user.h"

bool ServerIsLocal = false;

namespace {

constexpr int PG_NAME_LOG_MAX = 260;  // bytes of a group's name in the parentless-group line
constexpr int STATUS_WORDS = ISC_STATUS_LENGTH;
constexpr int PG_MRV_OBJS_MAX = PG_MRV_OBJS_SIZE - 1;  // characters without the terminator

const char* const SQL_PERSONEE_COUNT = "Select COUNT(*) AS PersoneeCount FROM Staff WHERE ID_GROUP=?";
const char* const SQL_SET_CNT_PZ = "UPDATE PG SET CNT_PZ=? WHERE ID=?";

// ---- the rows of the select -----------------------------------------------------------------

// One fetched row, kept until every row is read.
struct PG_ROW {
  DWORD Id;
  DWORD Id_Parent;
  LONG Type;
  LONG cnt_AO;
  DWORD Id_WT;
  WCHAR Txt[TREE_TXT_LEN];
  std::string Name;  // NAME as stored (Windows-1251), for the log
};
std::vector<PG_ROW> g_Rows;

T_DB_TBL_FIELD g_RowVals[NUM_OF_FIELDS_PG];

void FillElem(const PG_ROW& r, T_ELEM_PG& e) {
  e.Data.Id = r.Id;
  e.Data.Id_Parent = r.Id_Parent;
  e.EDT = static_cast<DWORD>(r.Type);
  e.Data.Type = r.Type;
  e.Data.cnt_AO = r.cnt_AO;
  e.Data.Id_WT = r.Id_WT;
  e.Data.pE_WT = nullptr;
  std::memcpy(e.Txt, r.Txt, sizeof e.Txt);
}

// Adds the row's group under `pParent` (a root when null); false when no memory.
bool AddRow(const PG_ROW& r, T_ELEM_PG* pParent, std::unordered_map<DWORD, T_ELEM_PG*>& byId) {
  T_ELEM_PG e;
  FillElem(r, e);
  T_ELEM_PG* pE = AddPG(&e, pParent);
  if (!pE) return false;
  byId.emplace(r.Id, pE);
  return true;
}

void LogNoParent(const PG_ROW& r) {
  {
    LogLocker hold;
    LogStart();
    LogAppend("PG: %u | %u", r.Id, r.Id_Parent);
    LogAppendRaw(r.Name.data(), r.Name.size() < PG_NAME_LOG_MAX ? r.Name.size() : PG_NAME_LOG_MAX);
    LogAppendRaw("\r\n", 2);
    LogWriteLine();
  }
  if (DbgAssertFailed(__FILE__, __LINE__, "GetRowData_PG", "pE_PG_parent != 0", DBG_MODE_WARN)) DbgBreak();
}

// The fetched rows into PG_Tree in fetch order, each under its parent: a row whose parent
// comes later waits for it. A row whose parent is missing (or that is part of a cycle)
// becomes a root, logged, and the rows below it follow it.
void BuildTree() {
  std::unordered_map<DWORD, T_ELEM_PG*> byId;
  std::vector<bool> done(g_Rows.size(), false);
  std::size_t left = g_Rows.size();
  while (left) {
    bool progress = true;
    while (progress && left) {
      progress = false;
      for (std::size_t i = 0; i < g_Rows.size(); i++) {
        if (done[i]) continue;
        const PG_ROW& r = g_Rows[i];
        T_ELEM_PG* pParent = nullptr;
        if (r.Id_Parent != 0) {
          auto it = byId.find(r.Id_Parent);
          if (it == byId.end()) continue;
          pParent = it->second;
        }
        done[i] = true;
        left--;
        progress = true;
        if (!AddRow(r, pParent, byId)) return;
      }
    }
    for (std::size_t i = 0; i < g_Rows.size() && left; i++) {
      if (done[i]) continue;
      LogNoParent(g_Rows[i]);
      done[i] = true;
      left--;
      if (!AddRow(g_Rows[i], nullptr, byId)) return;
      break;
    }
  }
}

// Steps 1 and 2 of both loads: the tree of every row of PG.
bool LoadPG_Rows() {
  LOG_MSSG("LoadPG");
  PG_Tree.Clear();
  g_Rows.clear();
  const bool ok = DB_Select("PG", arr_FieldNames_PG, NUM_OF_FIELDS_PG, nullptr, GetRowData_PG, nullptr, 0,
                            nullptr);
  BuildTree();
  g_Rows.clear();
  g_Rows.shrink_to_fit();
  return ok;
}

T_ELEM_PG* NextPG(T_ELEM_PG* pE) {
  LIST_ELEM* pNext = pE->pNE;
  return static_cast<T_ELEM_PG*>(pNext);
}
T_ELEM_PG* FirstPG() { return static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); }

// A blob of ID 0 would be every row's blob to the database layer, which no group's is.
bool HasRow(const T_ELEM_PG* pE, const char* op) {
  if (pE->Data.Id != 0) return true;
  LOG_MSSG("%s. PG ID 0", op);
  return false;
}

bool ReadPersoneeCount(T_ELEM_PG* pE) {
  T_DB_TBL_FIELD id{};
  id.SetVal_32(static_cast<std::int32_t>(pE->Data.Id));
  return DB_Select(SQL_PERSONEE_COUNT, 1, OnRow_PersoneeCount, pE, &id, 1);
}

bool ReadBlob(T_ELEM_PG* pE, const char* col, DB_BLOB_FN fn) {
  if (!HasRow(pE, "LoadPG")) return true;  // nothing to read for it, nothing lost
  return DB_ReadBlob("PG", col, static_cast<std::int32_t>(pE->Data.Id), fn, pE, 0);
}

// ---- blob value steps -----------------------------------------------------------------------

void LogGetFailed(const char* line, DWORD a, DWORD b, const ISC_STATUS* status) {
  LogLocker hold;
  LogStart();
  LogStamp();
  LogAppend(line, a, b);
  LogAppendRaw("\r\n", 2);
  LogWriteLine();
  DB_LogStatusLines(status);
}

void LogPutFailed(const char* op, const char* step, const ISC_STATUS* status) {
  LogLocker hold;
  LogStart();
  LogStamp();
  LogAppend("%s. \"%s\"\r\n", op, "isc_put_segment");
  LogMidnightCheck();
  LogAppend("%s\r\n", step);
  LogWriteLine();
  DB_LogStatusLines(status);
}

// Up to `want` bytes of the blob from its current position: true when they all came.
// isc_segment (the segment goes on past the request) is no failure; each request reads at
// most one segment, so a block is gathered across as many as it spans.
bool GetBytes(isc_blob_handle* blob, BYTE* p, DWORD want, DWORD* pGot, ISC_STATUS* status) {
  DWORD got = 0;
  while (got < want) {
    DWORD ask = want - got;
    if (ask > PG_SEG_MAX) ask = PG_SEG_MAX;
    unsigned short len = 0;
    const ISC_STATUS rc = isc_get_segment(status, blob, &len, static_cast<unsigned short>(ask),
                                          reinterpret_cast<char*>(p + got));
    if (rc != 0 && rc != isc_segment) break;
    got += len > ask ? ask : len;
  }
  *pGot = got;
  return got == want;
}

// ---- permissions ----------------------------------------------------------------------------

T_ELEM_PG* AsPG(void* user) { return static_cast<T_ELEM_PG*>(user); }

std::string NameUtf8(const T_ELEM_PG* pE) { return Utf8FromUtf16(std::u16string_view(pE->Txt, wcslen16(pE->Txt))); }

void AddPermission(T_ELEM_PG* pE_PG, T_ELEM_PG_AO& e) {
  auto* pAO = static_cast<T_ELEM_AO*>(AO_Tree.Find(e.iE));
  if (!pAO) {
    LOG_MSSG("ReadPG_PZ_Data. Подразделение %u «%s»: точки доступа %u нет в конфигурации оборудования - "
             "разрешение прохода пропущено",
             pE_PG->Data.Id, NameUtf8(pE_PG).c_str(), e.iE);
    return;
  }
  e.pAO = pAO;
  std::memcpy(e.Txt, pAO->Txt, sizeof e.Txt);
  e.Txt[TREE_TXT_LEN - 1] = 0;
  pE_PG->Data.list_AO.AddKeepId(&e, sizeof e);
}

// The length of the text's first whole ids within `max` characters: `text` holds at least
// max + 1 characters of the list, so the one after the cut tells whether an id ends there.
DWORD CutAtComma(const char* text, DWORD max) {
  DWORD len = max;
  while (len > 0 && text[len] != ',') len--;
  return len;
}

}  // namespace

// ---- row functions --------------------------------------------------------------------------

void GetRowData_PG(XSQLVAR* first) {
  if (!first) return;
  std::memset(static_cast<void*>(g_RowVals), 0, sizeof g_RowVals);
  for (int i = 0; i < NUM_OF_FIELDS_PG; i++) DB_ColumnValue(first[i], g_RowVals[i]);
  PG_ROW r{};
  r.Id = g_RowVals[0].ToU32();
  r.Id_Parent = g_RowVals[1].ToU32();
  r.Type = static_cast<LONG>(g_RowVals[5].ToU32() & 0xFFFF);
  r.Id_WT = g_RowVals[6].ToU32();
  r.cnt_AO = static_cast<LONG>(g_RowVals[7].ToU32());
  g_RowVals[4].ToWTxt(r.Txt, TREE_TXT_LEN);
  if (g_RowVals[4].Type == DB_TBL_FIELD_TYPE_TEXT) r.Name = g_RowVals[4].Bytes.Txt;
  g_Rows.push_back(std::move(r));
}

void OnRow_PersoneeCount(T_DB_TBL_FIELD* row, void* user) {
  if (!row || !user) return;
  T_PG_DATA& d = AsPG(user)->Data;
  d.cnt_P = row[0].ToU32();
}

// ---- loads ----------------------------------------------------------------------------------

bool LoadPG() {
  bool ok = LoadPG_Rows();
  // The permissions name access objects, which only a workstation beside Server with a user
  // logged in has loaded.
  const bool withPZ = ServerIsLocal && CurrUser.Login[0] != 0;
  for (T_ELEM_PG* pE = FirstPG(); ok && pE; pE = NextPG(pE)) {
    pE->Data.pE_WT = nullptr;
    ok = ReadPersoneeCount(pE) && ReadBlob(pE, "MRV_OBJS", ReadPG_MRV_Data) &&
         (!withPZ || ReadBlob(pE, "LST_PZ", ReadPG_PZ_Data));
  }
  return ok;
}

bool LoadPG_Server() {
  bool ok = LoadPG_Rows();
  for (T_ELEM_PG* pE = FirstPG(); ok && pE; pE = NextPG(pE)) {
    pE->Data.pE_WT = nullptr;
    ok = ReadBlob(pE, "LST_PZ", ReadPG_PZ_Data);
  }
  return ok;
}

T_ELEM_PG* LoadOnePG_Server(DWORD id) {
  if (id == 0) return nullptr;
  if (T_ELEM_PG* known = FindPG(id)) return known;
  g_Rows.clear();
  char tail[40];
  std::snprintf(tail, sizeof tail, "WHERE ID=%u", id);
  const bool ok = DB_Select("PG", arr_FieldNames_PG, NUM_OF_FIELDS_PG, tail, GetRowData_PG, nullptr, 0, nullptr);
  if (!ok || g_Rows.size() != 1) {
    g_Rows.clear();
    LOG_MSSG("LoadOnePG_Server. PG %u: no row", id);
    return nullptr;
  }
  const PG_ROW r = g_Rows.front();
  g_Rows.clear();
  // A group whose parent this tree lacks stands as a root, as the full load puts it.
  T_ELEM_PG* pParent = r.Id_Parent ? FindPG(r.Id_Parent) : nullptr;
  T_ELEM_PG e;
  FillElem(r, e);
  e.Data.cnt_AO = 0;
  T_ELEM_PG* pE = AddPG(&e, pParent);
  if (!pE) return nullptr;
  if (!ReadBlob(pE, "LST_PZ", ReadPG_PZ_Data)) LOG_MSSG("LoadOnePG_Server. PG %u: LST_PZ not read", id);
  pE->Data.cnt_AO = static_cast<LONG>(pE->Data.list_AO.GetCnt());
  return pE;
}

// ---- blob value steps -----------------------------------------------------------------------

bool GET_DATA_T(isc_blob_handle* blob, DWORD* pVal) {
  ISC_STATUS status[STATUS_WORDS] = {};
  BYTE b[4] = {};
  DWORD got = 0;
  if (!GetBytes(blob, b, sizeof b, &got, status)) {
    LogGetFailed("GET_DATA_T. isc_get_segment. blob_seg_len: %u   cnt_Bytes: %u:", got, 4, status);
    return false;
  }
  *pVal = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<DWORD>(b[3]) << 24);
  return true;
}

bool GET_DATA(isc_blob_handle* blob, void* pData, DWORD len, DWORD* pGot) {
  ISC_STATUS status[STATUS_WORDS] = {};
  DWORD got = 0;
  const bool ok = GetBytes(blob, static_cast<BYTE*>(pData), len, &got, status);
  if (pGot) *pGot = got;
  if (!ok) LogGetFailed("GET_DATA. isc_get_segment. data_len: %u   cnt_Bytes: %u:", len, got, status);
  return ok;
}

bool PUT_DATA_T(isc_blob_handle* blob, DWORD val, const char* op) {
  ISC_STATUS status[STATUS_WORDS] = {};
  const char b[4] = {static_cast<char>(val), static_cast<char>(val >> 8), static_cast<char>(val >> 16),
                     static_cast<char>(val >> 24)};
  if (isc_put_segment(status, blob, sizeof b, b) == 0) return true;
  LogPutFailed(op, "PUT_DATA_T", status);
  return false;
}

bool PUT_DATA(isc_blob_handle* blob, const void* pData, DWORD len, const char* op) {
  ISC_STATUS status[STATUS_WORDS] = {};
  const char* p = static_cast<const char*>(pData);
  for (DWORD done = 0; done < len;) {
    DWORD n = len - done;
    if (n > PG_SEG_MAX) n = PG_SEG_MAX;
    if (isc_put_segment(status, blob, static_cast<unsigned short>(n), p + done) != 0) {
      LogPutFailed(op, "PUT_DATA", status);
      return false;
    }
    done += n;
  }
  return true;
}

// ---- blob functions -------------------------------------------------------------------------

bool ReadPG_PZ_Data(isc_blob_handle* blob, void* user, std::int32_t) {
  T_ELEM_PG* pE_PG = AsPG(user);
  DWORD n = 0;
  if (!GET_DATA_T(blob, &n)) return false;
  pE_PG->Data.cnt_AO = static_cast<LONG>(n);
  // The count only says what to expect: the blob's own end bounds the loop.
  for (DWORD k = 0; k < n; k++) {
    T_ELEM_PG_AO e;
    DWORD packed = 0;
    if (!GET_DATA_T(blob, &e.iE) || !GET_DATA_T(blob, &e.EDT) || !GET_DATA_T(blob, &packed)) return false;
    e.MRV_Mark = static_cast<LONG>(packed & 0xFFFF);
    e.Flags = static_cast<LONG>(packed >> 16);
    AddPermission(pE_PG, e);
  }
  return true;
}

bool ReadPG_MRV_Data(isc_blob_handle* blob, void* user, std::int32_t) {
  T_PG_DATA& d = AsPG(user)->Data;
  d.MRV_Objs[0] = 0;
  d.MRV_ObjsLen = 0;
  DWORD len = 0;
  if (!GET_DATA_T(blob, &len)) return false;
  if (len == 0) return true;
  // The text must stay within its buffer: a longer list keeps its first whole ids (the
  // whole buffer is read to see where the last one that fits ends).
  const bool tooLong = len > PG_MRV_OBJS_MAX;
  const DWORD want = tooLong ? PG_MRV_OBJS_SIZE : len;
  DWORD got = 0;
  const bool ok = GET_DATA(blob, d.MRV_Objs, want, &got);
  DWORD keep = got > PG_MRV_OBJS_MAX ? PG_MRV_OBJS_MAX : got;
  if (ok && tooLong) {
    keep = CutAtComma(d.MRV_Objs, PG_MRV_OBJS_MAX);
    LOG_MSSG("ReadPG_MRV_Data. Подразделение %u «%s»: список объектов учёта длиной %u байт обрезан до %u",
             d.Id, NameUtf8(AsPG(user)).c_str(), len, keep);
  }
  d.MRV_Objs[keep] = 0;
  d.MRV_ObjsLen = static_cast<LONG>(keep);
  return ok;
}

bool WritePG_PZ_Data(isc_blob_handle* blob, void* user, std::int32_t) {
  const char* op = "WritePG_PZ_Data";
  T_PG_DATA& d = AsPG(user)->Data;
  if (!PUT_DATA_T(blob, d.list_AO.GetCnt(), op)) return false;
  for (LIST_ELEM* p = d.list_AO.GetFirst(); p; p = p->pNE) {
    auto* pE_PG_AO = static_cast<T_ELEM_PG_AO*>(p);
    // A permission whose object is gone (the tree reloaded) fails the check as well.
    const T_ELEM_AO* pAO = pE_PG_AO->pAO;
    if (!(pAO && pE_PG_AO->iE == pAO->iE) &&
        DbgAssertFailed(__FILE__, __LINE__, __func__, "pE_PG_AO->iE == pE_PG_AO->pAO->iE", DBG_MODE_WARN))
      DbgBreak();
    const DWORD packed = (static_cast<DWORD>(pE_PG_AO->Flags & 0xFFFF) << 16) |
                         static_cast<DWORD>(pE_PG_AO->MRV_Mark & 0xFFFF);
    if (!PUT_DATA_T(blob, pE_PG_AO->iE, op) || !PUT_DATA_T(blob, pE_PG_AO->EDT, op) ||
        !PUT_DATA_T(blob, packed, op))
      return false;
  }
  return true;
}

bool WritePG_MRV_Data(isc_blob_handle* blob, void* user, std::int32_t) {
  const char* op = "WritePG_MRV_Data";
  T_PG_DATA& d = AsPG(user)->Data;
  LONG len = d.MRV_ObjsLen;
  if (len < 0 || len > PG_MRV_OBJS_MAX) len = 0;  // never more than the buffer holds
  if (!PUT_DATA_T(blob, static_cast<DWORD>(len), op)) return false;
  return len == 0 || PUT_DATA(blob, d.MRV_Objs, static_cast<DWORD>(len), op);
}

// ---- saves ----------------------------------------------------------------------------------

void MakeMRV_Objs(T_ELEM_PG* pE_PG) {
  T_PG_DATA& d = pE_PG->Data;
  d.MRV_Objs[0] = 0;
  d.MRV_ObjsLen = 0;
  int len = 0, left = 0;
  DWORD firstLeft = 0;
  for (LIST_ELEM* p = d.list_AO.GetFirst(); p; p = p->pNE) {
    auto* pE_PG_AO = static_cast<T_ELEM_PG_AO*>(p);
    if (pE_PG_AO->MRV_Mark != PG_AO_MRV_MARK) continue;
    char item[16];
    const int n = ms_snprintf(item, sizeof item, len ? ",%u" : "%u", pE_PG_AO->iE);
    if (n <= 0 || len + n > PG_MRV_OBJS_MAX) {
      if (left++ == 0) firstLeft = pE_PG_AO->iE;
      continue;
    }
    std::memcpy(d.MRV_Objs + len, item, static_cast<std::size_t>(n) + 1);
    len += n;
  }
  d.MRV_ObjsLen = len;
  if (left)
    LOG_MSSG("MakeMRV_Objs. Подразделение %u «%s»: объекты учёта с %u (%i) не вошли в список длиной %i байт",
             d.Id, NameUtf8(pE_PG).c_str(), firstLeft, left, PG_MRV_OBJS_MAX);
}

bool SavePG_PZ(T_ELEM_PG* pE_PG) {
  if (!pE_PG || !HasRow(pE_PG, "SavePG_PZ")) return false;
  T_PG_DATA& d = pE_PG->Data;
  d.cnt_AO = static_cast<LONG>(d.list_AO.GetCnt());
  T_DB_TBL_FIELD params[2] = {};
  params[0].SetVal_32(d.cnt_AO);
  params[1].SetVal_32(static_cast<std::int32_t>(d.Id));
  if (!DB_Exe(SQL_SET_CNT_PZ, params, 2)) return false;
  return DB_WritedBlob("PG", "LST_PZ", static_cast<std::int32_t>(d.Id), WritePG_PZ_Data, pE_PG, 0);
}

bool SavePG() {
  bool ok = true;
  for (T_ELEM_PG* pE = FirstPG(); pE; pE = NextPG(pE)) {
    if (!SavePG_PZ(pE)) ok = false;
    MakeMRV_Objs(pE);
    if (pE->Data.Id == 0 ||  // SavePG_PZ logged it
        !DB_WritedBlob("PG", "MRV_OBJS", static_cast<std::int32_t>(pE->Data.Id), WritePG_MRV_Data, pE, 0))
      ok = false;
  }
  return ok;
}

void OnDelE_PG_AO(LIST_ELEM* pE) { DBG_ASSERT(pE != 0); }
