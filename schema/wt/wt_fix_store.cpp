// Correction store (see wt_fix_store.h).
#include "wt_fix_store.h"

#include "platform/base/clock.h"
#include "platform/base/msprintf.h"

namespace {

// The row function passed to WT_Select receives only the columns, so a load points this at the
// caller's vector just before its query and resets it afterwards. OnFixRow dereferences it without
// a test and may run only between those two assignments.
std::vector<T_WT_FIX>* g_Fixes = nullptr;
std::vector<T_WT_FIX_HIST>* g_Hist = nullptr;

void OnFixRow(XSQLVAR* col) {
  T_WT_FIX f;
  WTFix_ReadFix(col, f);
  g_Fixes->push_back(std::move(f));
}

void OnHistRow(XSQLVAR* col) {
  T_WT_FIX_HIST h;
  WTFix_ReadFix(col, h.Fix);
  // Columns 0..7 are the shared correction columns read by WTFix_ReadFix. The three history
  // columns follow at 8..10, so the SELECT list in WTFix_Hist_Load must keep this order.
  h.ACTION = std::int32_t(WT_ColInt(col[8]));
  h.USER_ID = std::int32_t(WT_ColInt(col[9]));
  h.T = WT_ColInt(col[10]);
  g_Hist->push_back(std::move(h));
}

// NULL has to be told apart from 0 here, because 0 seconds is midnight, a real time, while
// WT_ColInt gives 0 for both.
std::int32_t TimeCol(const XSQLVAR& c) { return WT_ColIsNull(c) ? -1 : std::int32_t(WT_ColInt(c)); }

}  // namespace

void WTFix_ReadFix(const XSQLVAR* col, T_WT_FIX& f) {
  f.ID = std::int32_t(WT_ColInt(col[0]));
  f.ID_P = std::int32_t(WT_ColInt(col[1]));
  f.D = WT_ColInt(col[2]);
  f.T_IN = TimeCol(col[3]);
  f.T_OUT = TimeCol(col[4]);
  f.REASON = std::int32_t(WT_ColInt(col[5]));
  f.NOTE = WT_ColWText(col[6]);
  f.ACTIVE = WT_ColInt(col[7]) != 0;
}

// Copies the WT_FIX row as it stands when this part of the block runs, so it has to follow the
// INSERT or UPDATE it records. idText goes into the text as it is: a number, or a block variable
// such as ":NEW_ID". The closing "; " lets the caller append "END" directly.
std::string WTFix_HistSql(const std::string& idText, std::int32_t action, const std::string& user,
                          const std::string& now) {
  return "INSERT INTO WT_FIX_HIST (ID_FIX, ACTION, USER_ID, T, ID_P, D, T_IN, T_OUT, REASON, NOTE, "
         "ACTIVE) SELECT ID, " +
         WT_SqlNum(action) + ", " + user + ", " + now +
         ", ID_P, D, T_IN, T_OUT, REASON, NOTE, ACTIVE FROM WT_FIX WHERE ID = " + idText + "; ";
}

bool WTFix_Load(const std::vector<DWORD>& persons, std::int64_t first, std::int64_t last,
                std::vector<T_WT_FIX>& out) {
  out.clear();
  const std::string base =
      "SELECT F.ID, F.ID_P, F.D, F.T_IN, F.T_OUT, F.REASON, F.NOTE, COALESCE(F.ACTIVE, 1) FROM "
      "WT_FIX F WHERE COALESCE(F.ACTIVE, 1) = 1 AND F.D >= " +
      WT_SqlNum(first) + " AND F.D <= " + WT_SqlNum(last);
  g_Fixes = &out;
  bool ok = true;
  // One query per slice of persons: 1200 persons give slices starting at 0, 500 and 1000. An empty
  // list runs no query and returns true with out empty. A failed slice ends the loop, and rows of
  // earlier slices stay in out, so the result must be tested before out is used.
  for (std::size_t i = 0; ok && i < persons.size(); i += WT_ID_SLICE)
    ok = WT_Select(base + " AND F.ID_P IN (" + WT_IdList(persons, i, WT_ID_SLICE) + ") ORDER BY F.ID", 8,
                   OnFixRow);
  g_Fixes = nullptr;
  return ok;
}

bool WTFix_LoadDay(std::int32_t person, std::int64_t day, T_WT_FIX& fix) {
  std::vector<T_WT_FIX> list;
  if (!WTFix_Load({DWORD(person)}, day, day, list)) return false;
  fix.ID = 0;
  // One person makes a single slice, and that query is ordered by ID, so the last element has the
  // largest ID.
  if (!list.empty()) fix = list.back();
  return true;
}

bool WTFix_Save(const T_WT_FIX& f) {
  const std::string user = WT_AuthorSql();
  const std::string now = WT_SqlNum(Time64());
  WT_PARAMS p;
  p.Text(f.NOTE, WT_FIX_NOTE_LEN);
  // The note is the one user text in the statement. The block declares its "?" as P_NOTE, and the
  // body refers to it as :P_NOTE. The declared length of 256 has to match WT_FIX_NOTE_LEN.
  std::string sql = "EXECUTE BLOCK (P_NOTE VARCHAR(256) = ?) AS ";
  // The new ID is known only inside the block, so RETURNING puts it into NEW_ID for the history
  // part to find the row.
  if (!f.ID) {
    sql += "DECLARE NEW_ID INTEGER; BEGIN INSERT INTO WT_FIX (ID_P, D, T_IN, T_OUT, REASON, NOTE, "
           "CREATED_BY, CREATED_T, ACTIVE) VALUES (" +
           WT_SqlNum(f.ID_P) + ", " + WT_SqlNum(f.D) + ", " + WT_SqlOpt(f.T_IN) + ", " + WT_SqlOpt(f.T_OUT) +
           ", " + WT_SqlNum(f.REASON) + ", :P_NOTE, " + user + ", " + now + ", 1) RETURNING ID INTO :NEW_ID; " +
           WTFix_HistSql(":NEW_ID", WT_HIST_CREATED, user, now) + "END";
  } else {
    // ID_P and D are not written, so a changed correction stays with its person and day whatever f
    // holds in those fields.
    sql += "BEGIN UPDATE WT_FIX SET T_IN = " + WT_SqlOpt(f.T_IN) + ", T_OUT = " + WT_SqlOpt(f.T_OUT) +
           ", REASON = " + WT_SqlNum(f.REASON) + ", NOTE = :P_NOTE, CHANGED_BY = " + user +
           ", CHANGED_T = " + now + " WHERE ID = " + WT_SqlNum(f.ID) + "; " +
           WTFix_HistSql(WT_SqlNum(f.ID), WT_HIST_CHANGED, user, now) + "END";
  }
  return WT_Exec(sql, p);
}

// Only f.ID is used. The history copy follows the UPDATE, so the recorded row already has ACTIVE
// 0.
bool WTFix_Delete(const T_WT_FIX& f) {
  const std::string user = WT_AuthorSql();
  const std::string now = WT_SqlNum(Time64());
  return WT_Exec("EXECUTE BLOCK AS BEGIN UPDATE WT_FIX SET ACTIVE = 0, CHANGED_BY = " + user +
                 ", CHANGED_T = " + now + " WHERE ID = " + WT_SqlNum(f.ID) + "; " +
                 WTFix_HistSql(WT_SqlNum(f.ID), WT_HIST_DELETED, user, now) + "END");
}

bool WTFix_Hist_Load(std::int32_t person, std::int64_t day, std::vector<T_WT_FIX_HIST>& out) {
  out.clear();
  g_Hist = &out;
  const bool ok = WT_Select(
      "SELECT F.ID_FIX, F.ID_P, F.D, F.T_IN, F.T_OUT, F.REASON, F.NOTE, COALESCE(F.ACTIVE, 1), "
      "F.ACTION, F.USER_ID, F.T FROM WT_FIX_HIST F WHERE F.ID_P = " +
          WT_SqlNum(person) + " AND F.D = " + WT_SqlNum(day) + " ORDER BY F.ID",
      11, OnHistRow);
  g_Hist = nullptr;
  return ok;
}

std::u16string WTFix_ReasonTxt(std::int32_t reason) {
  switch (reason) {
    case 1: return u"Забыл отметиться";
    case 2: return u"Потерял идентификатор";
    case 3: return u"Работает удалённо";
    case 4: return u"Другое";
    default: return {};
  }
}

// 34260 gives "09:31": 34260 / 3600 is 9 and the remaining 1860 seconds are 31 minutes. Leftover
// seconds are dropped, and 0 gives "00:00".
std::u16string WT_FmtHM(std::int32_t secs) {
  if (secs == -1) return {};
  return ms_wformat(u"%02i:%02i", secs / 3600, (secs % 3600) / 60);
}
