// Deviation store (see wtd_store.h).
#include "wtd_store.h"

#include <algorithm>

#include "platform/base/clock.h"

namespace {

// The person's effective schedule: none while the group has none, else the person's own.
const char* const WT_EFF_SCHEDULE =
    "CASE WHEN COALESCE(G.ID_WT_SCHEDULE, 0) = 0 THEN 0 ELSE COALESCE(NULLIF(S.ID_WT_SCHEDULE, "
    "0), G.ID_WT_SCHEDULE) END";

// The bound texts of a save: document number and comment, typed as the columns are.
const char* const WTD_TEXT_PARAMS = "EXECUTE BLOCK (P_DOC_NUM VARCHAR(32) = ?, P_NOTE VARCHAR(256) = ?) AS ";

// Current out list or record of the running query; null outside a query.
std::vector<T_WTD_DOC>* g_Docs = nullptr;
std::vector<T_WTD_HIST>* g_Hist = nullptr;
T_WTD_DOC* g_Person = nullptr;

// The row function receives nothing but the columns, so the target list comes from `g_Docs`, set
// by the load around its query. Indexes 10 to 18 follow the select list of WTD_Load and must
// change with it.
void OnDocRow(XSQLVAR* col) {
  T_WTD_DOC d;
  WTD_ReadDoc(col, d);
  d.CREATED_BY = std::int32_t(WT_ColInt(col[10]));
  d.CREATED_T = WT_ColInt(col[11]);
  d.CHANGED_BY = std::int32_t(WT_ColInt(col[12]));
  d.CHANGED_T = WT_ColInt(col[13]);
  d.SURNAME = WT_ColWText(col[14]);
  d.NAME = WT_ColWText(col[15]);
  d.PATRONYMIC = WT_ColWText(col[16]);
  d.ID_GROUP = std::int32_t(WT_ColInt(col[17]));
  d.ID_WT_SCHEDULE = std::int32_t(WT_ColInt(col[18]));
  g_Docs->push_back(std::move(d));
}

// Columns 10 to 12 follow the select list of WTD_Hist_Load; the first ten are laid out as in
// WTD_Load, so WTD_ReadDoc serves both.
void OnHistRow(XSQLVAR* col) {
  T_WTD_HIST h;
  WTD_ReadDoc(col, h.Doc);
  h.ACTION = std::int32_t(WT_ColInt(col[10]));
  h.USER_ID = std::int32_t(WT_ColInt(col[11]));
  h.T = WT_ColInt(col[12]);
  g_Hist->push_back(std::move(h));
}

// Columns SURNAME, NAME, PATRONYMIC, ID_GROUP, effective schedule, ID.
void ReadPerson(const XSQLVAR* col, T_WTD_DOC& d) {
  d.SURNAME = WT_ColWText(col[0]);
  d.NAME = WT_ColWText(col[1]);
  d.PATRONYMIC = WT_ColWText(col[2]);
  d.ID_GROUP = std::int32_t(WT_ColInt(col[3]));
  d.ID_WT_SCHEDULE = std::int32_t(WT_ColInt(col[4]));
  d.ID_P = std::int32_t(WT_ColInt(col[5]));
}

void OnPersonsRow(XSQLVAR* col) {
  T_WTD_DOC d;
  ReadPerson(col, d);
  g_Docs->push_back(std::move(d));
}

// Writes into the caller's record, so its fields other than the person's stay as they were.
void OnPersoneRow(XSQLVAR* col) { ReadPerson(col, *g_Person); }

// Runs base + cond + " IN (" + slice + ")" per slice of the IDs (once with no condition
// for everyone); stops at the first failure.
bool RunSliced(int mode, const std::vector<DWORD>& ids, const std::string& base,
               const char* personCond, const char* groupCond, int columns, DB_READ_ROW_RAW fn) {
  if (mode == WTD_SCOPE_ALL) return WT_Select(base, columns, fn);
  const char* cond = mode == WTD_SCOPE_GROUPS ? groupCond : personCond;
  bool ok = true;
  // `cond` ends with an open bracket, closed here. IDs should be distinct: one repeated within a
  // slice gives its rows once, but repeated in two slices it gives them twice.
  for (std::size_t i = 0; ok && i < ids.size(); i += WT_ID_SLICE)
    ok = WT_Select(base + cond + WT_IdList(ids, i, WT_ID_SLICE) + ")", columns, fn);
  return ok;
}

// Compares UTF-16 units and folds only A to Z, so upper and lower Cyrillic letters differ. When
// one text is the start of the other, the shorter goes first: "AB" against "abc" agrees on two
// units, then 2 < 3 gives -1.
int CmpKey(const std::u16string& a, const std::u16string& b) {
  auto key = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; i++) {
    const char16_t x = key(a[i]), y = key(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

// ---- order ----------------------------------------------------------------------------

int WTD_NameCmp(const T_WTD_DOC& a, const T_WTD_DOC& b) {
  int c = CmpKey(a.SURNAME, b.SURNAME);
  if (!c) c = CmpKey(a.NAME, b.NAME);
  if (!c) c = CmpKey(a.PATRONYMIC, b.PATRONYMIC);
  return c;
}

bool WTD_PersonLess(const T_WTD_DOC& a, const T_WTD_DOC& b) {
  const int c = WTD_NameCmp(a, b);
  // The ID gives namesakes a fixed order, and a record is never less than itself, as std::sort
  // requires.
  return c ? c < 0 : a.ID_P < b.ID_P;
}

bool WTD_DocLess(const T_WTD_DOC& a, const T_WTD_DOC& b) {
  const int c = WTD_NameCmp(a, b);
  if (c) return c < 0;
  // The person is compared before the date, so the deviations of two namesakes do not mix.
  if (a.ID_P != b.ID_P) return a.ID_P < b.ID_P;
  if (a.D0 != b.D0) return a.D0 < b.D0;
  return a.ID < b.ID;
}

// ---- rows -----------------------------------------------------------------------------

void WTD_ReadDoc(const XSQLVAR* col, T_WTD_DOC& d) {
  d.ID = std::int32_t(WT_ColInt(col[0]));
  d.ID_P = std::int32_t(WT_ColInt(col[1]));
  d.D0 = WT_ColInt(col[2]);
  d.D1 = WT_ColInt(col[3]);
  // The column is a signed INTEGER; the cast brings back the unsigned bits, so a stored -1 reads
  // as 4294967295. WTD_Save casts the other way.
  d.T0 = DWORD(WT_ColInt(col[4]));
  d.ID_TYPE = std::int32_t(WT_ColInt(col[5]));
  d.DOC_NUM = WT_ColWText(col[6]);
  d.DOC_T = WT_ColInt(col[7]);
  d.NOTE = WT_ColWText(col[8]);
  // The loads turn a NULL into 1 in their SQL, so a row without the mark counts as active.
  d.ACTIVE = WT_ColInt(col[9]) != 0;
}

std::string WTD_HistSql(const std::string& idText, std::int32_t action, const std::string& user,
                        const std::string& now) {
  // Copies from the table itself, so it must stand after the INSERT or UPDATE in the block to
  // record the new values. `idText` is a piece of SQL: a number, or the block variable ":NEW_ID".
  return "INSERT INTO WTD_HIST (ID_WTD, ACTION, USER_ID, T, ID_P, D0, D1, T0, ID_TYPE, DOC_NUM, "
         "DOC_T, NOTE, ACTIVE) SELECT ID, " +
         WT_SqlNum(action) + ", " + user + ", " + now +
         ", ID_P, D0, D1, T0, ID_TYPE, DOC_NUM, DOC_T, NOTE, ACTIVE FROM WTD WHERE ID = " + idText +
         "; ";
}

// ---- loads ----------------------------------------------------------------------------

bool WTD_Load(int mode, const std::vector<DWORD>& ids, std::int64_t from, std::int64_t to,
              bool withDeleted, std::vector<T_WTD_DOC>& out) {
  out.clear();
  // An empty list means nobody, not everyone, and is a success with no rows.
  if (mode != WTD_SCOPE_ALL && ids.empty()) return true;
  // Two periods touch when each starts no later than the other ends: for 10 to 20 a deviation of 5
  // to 10 is taken, one of 21 to 25 is not. The LEFT JOIN keeps persons without a group.
  std::string base =
      std::string("SELECT W.ID, W.ID_P, W.D0, W.D1, W.T0, W.ID_TYPE, W.DOC_NUM, W.DOC_T, W.NOTE, "
                  "COALESCE(W.ACTIVE, 1), W.CREATED_BY, W.CREATED_T, W.CHANGED_BY, W.CHANGED_T, "
                  "S.SURNAME, S.NAME, S.PATRONYMIC, S.ID_GROUP, ") +
      WT_EFF_SCHEDULE +
      " FROM WTD W JOIN STAFF S ON S.ID = W.ID_P LEFT JOIN PG G ON G.ID = S.ID_GROUP WHERE "
      "W.ID_TYPE IS NOT NULL AND W.D0 <= " +
      WT_SqlNum(to) + " AND W.D1 >= " + WT_SqlNum(from);
  if (!withDeleted) base += " AND COALESCE(W.ACTIVE, 1) = 1";
  g_Docs = &out;
  // 19 is the number of selected columns, read by OnDocRow as 0 to 18. The conditions start with
  // AND because the base already has its WHERE.
  const bool ok = RunSliced(mode, ids, base, " AND W.ID_P IN (", " AND S.ID_GROUP IN (", 19, OnDocRow);
  g_Docs = nullptr;
  // Sorted here since each slice is a query of its own, so an order in the SQL would not hold
  // across slices.
  std::sort(out.begin(), out.end(), WTD_DocLess);
  return ok;
}

bool WTD_Hist_Load(std::int32_t id, std::vector<T_WTD_HIST>& out) {
  out.clear();
  // ID 0 marks a deviation not saved yet, which has no history.
  if (!id) return true;
  g_Hist = &out;
  // Ordered by the history row's own ID, not by the deviation's, which is the same in all these
  // rows.
  const bool ok = WT_Select(
      "SELECT W.ID_WTD, W.ID_P, W.D0, W.D1, W.T0, W.ID_TYPE, W.DOC_NUM, W.DOC_T, W.NOTE, "
      "COALESCE(W.ACTIVE, 1), W.ACTION, W.USER_ID, W.T FROM WTD_HIST W WHERE W.ID_WTD = " +
          WT_SqlNum(id) + " ORDER BY W.ID",
      13, OnHistRow);
  g_Hist = nullptr;
  return ok;
}

bool WTD_LoadOverlaps(const T_WTD_DOC& d, std::vector<T_WTD_DOC>& out) {
  if (!WTD_Load(WTD_SCOPE_PERSONS, {DWORD(d.ID_P)}, d.D0, d.D1, false, out)) return false;
  // The row being edited touches its own days and would be reported as its own overlap. After a
  // failed load this step is not reached, so `out` should not be used then.
  out.erase(std::remove_if(out.begin(), out.end(), [&](const T_WTD_DOC& x) { return x.ID == d.ID; }),
            out.end());
  return true;
}

bool WT_LoadPersons(int mode, const std::vector<DWORD>& ids, std::vector<T_WTD_DOC>& out) {
  out.clear();
  if (mode != WTD_SCOPE_ALL && ids.empty()) return true;
  const std::string base = std::string("SELECT S.SURNAME, S.NAME, S.PATRONYMIC, S.ID_GROUP, ") +
                           WT_EFF_SCHEDULE + ", S.ID FROM STAFF S LEFT JOIN PG G ON G.ID = S.ID_GROUP";
  g_Docs = &out;
  // Here the base has no WHERE, so the conditions bring it themselves.
  const bool ok = RunSliced(mode, ids, base, " WHERE S.ID IN (", " WHERE S.ID_GROUP IN (", 6, OnPersonsRow);
  g_Docs = nullptr;
  std::sort(out.begin(), out.end(), WTD_PersonLess);
  return ok;
}

bool WTD_LoadPersone(std::int32_t person, T_WTD_DOC& d) {
  // Cleared first so the test at the end can tell that a row arrived; a record that came in with
  // this very ID would otherwise pass without one.
  d.ID_P = 0;
  g_Person = &d;
  const bool ok = WT_Select(std::string("SELECT S.SURNAME, S.NAME, S.PATRONYMIC, S.ID_GROUP, ") +
                                WT_EFF_SCHEDULE +
                                ", S.ID FROM STAFF S LEFT JOIN PG G ON G.ID = S.ID_GROUP WHERE S.ID = " +
                                WT_SqlNum(person),
                            6, OnPersoneRow);
  g_Person = nullptr;
  return ok && d.ID_P == person;
}

// ---- changes --------------------------------------------------------------------------

bool WTD_Save(const T_WTD_DOC& d) {
  const std::string user = WT_AuthorSql();
  // Taken once, so the deviation and its history row carry the same time.
  const std::string now = WT_SqlNum(Time64());
  WT_PARAMS p;
  // The order of these two calls must match the question marks in WTD_TEXT_PARAMS: number first,
  // then comment.
  p.Text(d.DOC_NUM, WTD_DOC_NUM_LEN);
  p.Text(d.NOTE, WTD_NOTE_LEN);
  const std::string t0 = WT_SqlNum(std::int32_t(d.T0));  // the packed bytes as the INTEGER column holds them
  std::string sql = WTD_TEXT_PARAMS;
  if (!d.ID) {
    // RETURNING puts the new ID into the block's variable, the one way the history copy in the
    // same statement can find the row.
    sql += "DECLARE NEW_ID INTEGER; BEGIN INSERT INTO WTD (ID_P, D0, D1, T0, T1, ID_TYPE, DOC_NUM, "
           "DOC_T, NOTE, CREATED_BY, CREATED_T, ACTIVE) VALUES (" +
           WT_SqlNum(d.ID_P) + ", " + WT_SqlNum(d.D0) + ", " + WT_SqlNum(d.D1) + ", " + t0 + ", 0, " +
           WT_SqlNum(d.ID_TYPE) + ", :P_DOC_NUM, " + WT_SqlId(d.DOC_T) + ", :P_NOTE, " + user + ", " +
           now + ", 1) RETURNING ID INTO :NEW_ID; " + WTD_HistSql(":NEW_ID", WT_HIST_CREATED, user, now) +
           "END";
  } else {
    // ID_P, ACTIVE and the CREATED columns are not in the list: an update cannot move a deviation
    // to another person or bring back a deleted one.
    sql += "BEGIN UPDATE WTD SET D0 = " + WT_SqlNum(d.D0) + ", D1 = " + WT_SqlNum(d.D1) + ", T0 = " + t0 +
           ", ID_TYPE = " + WT_SqlNum(d.ID_TYPE) + ", DOC_NUM = :P_DOC_NUM, DOC_T = " + WT_SqlId(d.DOC_T) +
           ", NOTE = :P_NOTE, CHANGED_BY = " + user + ", CHANGED_T = " + now + " WHERE ID = " +
           WT_SqlNum(d.ID) + "; " + WTD_HistSql(WT_SqlNum(d.ID), WT_HIST_CHANGED, user, now) + "END";
  }
  return WT_Exec(sql, p);
}

bool WTD_Delete(const T_WTD_DOC& d) {
  const std::string user = WT_AuthorSql();
  const std::string now = WT_SqlNum(Time64());
  // Of `d` just the ID is used. The history copy runs after the UPDATE, so it records the row with
  // ACTIVE 0.
  return WT_Exec("EXECUTE BLOCK AS BEGIN UPDATE WTD SET ACTIVE = 0, CHANGED_BY = " + user +
                 ", CHANGED_T = " + now + " WHERE ID = " + WT_SqlNum(d.ID) + "; " +
                 WTD_HistSql(WT_SqlNum(d.ID), WT_HIST_DELETED, user, now) + "END");
}
