// Deviation type store (see wtd_type_store.h).
#include "wtd_type_store.h"

#include "platform/base/clock.h"
#include "wt_sql.h"

namespace {

// Receives one row of the SELECT in WTD_Types_Load. The indexes follow its column order, TAG last
// at 6, so a new column means changing the select list, the count 7 and this function together.
void OnTypeRow(XSQLVAR* col) {
  T_WTD_TYPE t;
  t.ID = std::int32_t(WT_ColInt(col[0]));
  t.CODE = WT_ColWText(col[1]);
  t.NAME = WT_ColWText(col[2]);
  t.CLR = COLORREF(WT_ColInt(col[3]));
  t.IS_EXCUSED = WT_ColInt(col[4]) != 0;
  t.ACTIVE = WT_ColInt(col[5]) != 0;
  t.TAG = WT_ColText(col[6]);
  WTD_TypeList.push_back(std::move(t));
}

const char* Flag(bool b) { return b ? "1" : "0"; }

}  // namespace

bool WTD_Types_Load() {
  WTD_TypeList.clear();
  // The LEFT JOIN keeps a type that has no ru-RU text row; its CODE and NAME then arrive as NULL.
  return WT_Select(
      "SELECT T.ID, X.CODE, X.NAME, T.CLR, T.IS_EXCUSED, T.ACTIVE, T.TAG FROM WTD_TYPE T LEFT JOIN "
      "WTD_TYPE_TXT X ON X.ID_TYPE = T.ID AND X.LANG = 'ru-RU' ORDER BY T.SORT, T.ID",
      7, OnTypeRow);
}

bool WTD_Types_Save(const T_WTD_TYPE& t) {
  WT_PARAMS p;
  // Parameters bind by position, CODE before NAME as in the block's header, and the cut lengths
  // match VARCHAR(8) and VARCHAR(64) there.
  p.Text(t.CODE, WTD_TYPE_CODE_LEN);
  p.Text(t.NAME, WTD_TYPE_NAME_LEN);
  std::string sql = "EXECUTE BLOCK (P_CODE VARCHAR(8) = ?, P_NAME VARCHAR(64) = ?) AS ";
  // CLR goes in as the 32-bit value the INTEGER column holds.
  const std::string clr = WT_SqlNum(std::int32_t(t.CLR));
  // COALESCE gives the first type of an empty table SORT 1. TAG needs the generated ID, so a
  // second statement sets it: ID 17 becomes "USER_17".
  if (!t.ID) {
    sql += "DECLARE VARIABLE ID INTEGER; DECLARE VARIABLE S SMALLINT; BEGIN SELECT COALESCE(MAX(SORT), "
           "0) + 1 FROM WTD_TYPE INTO :S; INSERT INTO WTD_TYPE (IS_EXCUSED, CLR, SORT, ACTIVE, CREATED_BY, "
           "CREATED_T) VALUES (" +
           std::string(Flag(t.IS_EXCUSED)) + ", " + clr + ", :S, " + Flag(t.ACTIVE) + ", " + WT_AuthorSql() +
           ", " + WT_SqlNum(Time64()) +
           ") RETURNING ID INTO :ID; UPDATE WTD_TYPE SET TAG = 'USER_' || :ID WHERE ID = :ID; INSERT INTO "
           "WTD_TYPE_TXT (ID_TYPE, LANG, CODE, NAME) VALUES (:ID, 'ru-RU', :P_CODE, :P_NAME); END";
  } else {
    const std::string id = WT_SqlNum(t.ID);
    // MATCHING finds the text row by type and language, so texts in other languages stay
    // untouched.
    sql += "BEGIN UPDATE WTD_TYPE SET IS_EXCUSED = " + std::string(Flag(t.IS_EXCUSED)) + ", CLR = " + clr +
           ", ACTIVE = " + Flag(t.ACTIVE) + " WHERE ID = " + id +
           "; UPDATE OR INSERT INTO WTD_TYPE_TXT (ID_TYPE, LANG, CODE, NAME) VALUES (" + id +
           ", 'ru-RU', :P_CODE, :P_NAME) MATCHING (ID_TYPE, LANG); END";
  }
  return WT_Exec(sql, p);
}
