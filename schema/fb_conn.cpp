// The schema engine's Firebird connection (see fb_conn.h).
#include "fb_conn.h"

#include <cstdarg>
#include <cstring>
#include "platform/base/msprintf.h"

namespace {

// Prepare, execute and fetch all pass this same value. In dialect 3 double quotes delimit
// identifiers, so text constants in statements need single quotes.
constexpr int FB_DIALECT = 3;
constexpr int FB_DPB_SIZE = 256;
// Fb_SetErr starts another message only below this length, so fb_interpret is handed at least 1024
// - 1 - 895 = 128 bytes of room.
constexpr int FB_ERR_INTERPRET_UNTIL = 896;

// Not for isc_dsql_fetch, which also returns 100 at the end of the rows; its callers test the code
// themselves.
bool Failed(ISC_STATUS rc) { return rc != 0; }

// A one-column output descriptor (sqln = 1).
struct OneColumn {
  // Viewed as an XSQLDA through a cast, hence the alignment. The pointer from Reset is valid only
  // while this object lives.
  alignas(XSQLDA) unsigned char raw[XSQLDA_LENGTH(1)];
  XSQLDA* Reset() {
    std::memset(raw, 0, sizeof raw);
    XSQLDA* da = reinterpret_cast<XSQLDA*>(raw);
    da->version = SQLDA_VERSION1;
    // Room for one column. Prepare reports the real count in sqld, for example 2 for a two-column
    // SELECT, so callers check sqld before they use sqlvar[0].
    da->sqln = 1;
    return da;
  }
};

void FreeStmt(isc_stmt_handle* st) {
  if (!*st) return;
  // A local status vector, so dropping the statement does not overwrite the failure kept in
  // c->Status.
  ISC_STATUS sv[FB_STATUS_WORDS];
  isc_dsql_free_statement(sv, st, DSQL_drop);
  *st = 0;
}

// Allocates and prepares a SELECT into a one-column descriptor.
bool PrepareOne(FB_CONN* c, const char* select, isc_stmt_handle* st, XSQLDA* da) {
  *st = 0;
  if (Failed(isc_dsql_allocate_statement(c->Status, &c->Db, st))) {
    Fb_SetErr(c, "isc_dsql_allocate_statement");
    *st = 0;
    return false;
  }
  // After a failed prepare the handle stays allocated; Fb_ReadInt and Fb_ForEachText drop it
  // through the FreeStmt at their end.
  if (Failed(isc_dsql_prepare(c->Status, &c->Tr, st, 0, select, FB_DIALECT, da))) {
    Fb_SetErr(c, "isc_dsql_prepare");
    return false;
  }
  return true;
}

}  // namespace

// Call it straight after the failed call, because the next API call that uses c->Status replaces
// the error.
void Fb_SetErr(FB_CONN* c, const char* call) {
  int len = ms_snprintf(c->ErrTxt, FB_ERR_SIZE, "%s: ", call);
  // For a cut prefix the count may be negative or exceed the buffer, so the length is measured
  // instead.
  if (len < 0 || len >= FB_ERR_SIZE) len = static_cast<int>(std::strlen(c->ErrTxt));
  const ISC_STATUS* p = c->Status;
  while (len < FB_ERR_INTERPRET_UNTIL) {
    // Each call yields one message and moves p on through the status vector; 0 means there are no
    // more.
    const ISC_LONG n = fb_interpret(c->ErrTxt + len, static_cast<unsigned>(FB_ERR_SIZE - 1 - len), &p);
    if (n <= 0) break;
    len += static_cast<int>(std::strlen(c->ErrTxt + len));
    // The separator is added only if both characters and the final zero fit: at len 1021 it is, at
    // 1022 it is not.
    if (len + 2 < FB_ERR_SIZE) {
      c->ErrTxt[len++] = '.';
      c->ErrTxt[len++] = ' ';
    }
  }
  if (len > FB_ERR_SIZE - 1) len = FB_ERR_SIZE - 1;
  c->ErrTxt[len] = 0;
}

void Fb_SetErrTxt(FB_CONN* c, const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  ms_vsnprintf(c->ErrTxt, FB_ERR_SIZE, fmt, ap);
  va_end(ap);
}

bool Fb_Attach(FB_CONN* c, const char* database, const char* user, const char* password) {
  // This clears DataOnly too, so data-only mode has to be set after attaching. A record that is
  // still attached would lose its handles here.
  std::memset(c, 0, sizeof *c);
  const std::size_t nu = user ? std::strlen(user) : 0;
  const std::size_t np = password ? std::strlen(password) : 0;
  // Version byte, two tagged items with one-byte lengths.
  if (nu > 255 || np > 255 || 1 + 2 + nu + 2 + np > FB_DPB_SIZE) {
    Fb_SetErrTxt(c, "Fb_Attach: имя пользователя и пароль не помещаются в блок параметров");
    return false;
  }
  char dpb[FB_DPB_SIZE] = {};
  // Running length of the block. A 5-byte name and an 8-byte password give 1 + 2 + 5 + 2 + 8 = 18
  // bytes; a null name or password becomes an item of length 0.
  short len = 0;
  dpb[len++] = isc_dpb_version1;
  dpb[len++] = isc_dpb_user_name;
  dpb[len++] = static_cast<char>(nu);
  if (nu) std::memcpy(dpb + len, user, nu);
  len += static_cast<short>(nu);
  dpb[len++] = isc_dpb_password;
  dpb[len++] = static_cast<char>(np);
  if (np) std::memcpy(dpb + len, password, np);
  len += static_cast<short>(np);
  const ISC_STATUS rc = isc_attach_database(c->Status, 0, database, &c->Db, len, dpb);
  std::memset(dpb, 0, sizeof dpb);
  if (Failed(rc)) {
    Fb_SetErr(c, "isc_attach_database");
    c->Db = 0;
    return false;
  }
  return true;
}

void Fb_Detach(FB_CONN* c) {
  // Firebird refuses to detach while a transaction is open, so the rollback has to come first.
  Fb_Rollback(c);
  if (c->Db) {
    ISC_STATUS sv[FB_STATUS_WORDS];
    isc_detach_database(sv, &c->Db);
    c->Db = 0;
  }
}

bool Fb_Start(FB_CONN* c) {
  if (c->Tr) Fb_Rollback(c);
  // Without a parameter block Firebird starts a read-write snapshot transaction that waits on lock
  // conflicts.
  if (Failed(isc_start_transaction(c->Status, &c->Tr, 1, &c->Db, 0, nullptr))) {
    Fb_SetErr(c, "isc_start_transaction");
    c->Tr = 0;
    return false;
  }
  return true;
}

bool Fb_Commit(FB_CONN* c) {
  if (!c->Tr) return true;
  if (Failed(isc_commit_transaction(c->Status, &c->Tr))) {
    // Tr is left set, so a later Fb_Rollback, Fb_Start or Fb_Detach can still undo the work.
    Fb_SetErr(c, "isc_commit_transaction");
    return false;
  }
  c->Tr = 0;
  return true;
}

void Fb_Rollback(FB_CONN* c) {
  if (!c->Tr) return;
  // Rollback usually follows a failure, so its own status goes to a local vector and c->Status and
  // ErrTxt keep the original reason.
  ISC_STATUS sv[FB_STATUS_WORDS];
  isc_rollback_transaction(sv, &c->Tr);
  c->Tr = 0;
}

bool Fb_Exec(FB_CONN* c, const char* stmt) {
  // Immediate execution prepares and runs in one call, leaving no point at which to look at the
  // statement type; data-only mode therefore takes the longer path.
  if (c->DataOnly) return Fb_ExecDataOnly(c, stmt);
  if (Failed(isc_dsql_execute_immediate(c->Status, &c->Db, &c->Tr, 0, stmt, FB_DIALECT,
                                        nullptr))) {
    Fb_SetErr(c, "isc_dsql_execute_immediate");
    return false;
  }
  return true;
}

bool Fb_ExecDataOnly(FB_CONN* c, const char* stmt) {
  isc_stmt_handle st = 0;
  if (Failed(isc_dsql_allocate_statement(c->Status, &c->Db, &st))) {
    Fb_SetErr(c, "isc_dsql_allocate_statement");
    return false;
  }
  bool ok = true;
  std::int32_t type = 0;
  if (Failed(isc_dsql_prepare(c->Status, &c->Tr, &st, 0, stmt, FB_DIALECT, nullptr))) {
    Fb_SetErr(c, "isc_dsql_prepare");
    ok = false;
  }
  ok = ok && Fb_StmtType(c, &st, &type);
  // The statement is only prepared at this point, so refusing it leaves the schema untouched. An
  // INSERT goes on to the execute below, a CREATE TABLE stops here.
  if (ok && type == isc_info_sql_stmt_ddl) {
    Fb_SetErrTxt(c, "Режим «только данные»: оператор меняет схему и не выполнен — %.300s", stmt);
    ok = false;
  } else if (ok && Failed(isc_dsql_execute(c->Status, &c->Tr, &st, FB_DIALECT, nullptr))) {
    Fb_SetErr(c, "isc_dsql_execute");
    ok = false;
  }
  FreeStmt(&st);
  return ok;
}

bool Fb_StmtType(FB_CONN* c, isc_stmt_handle* stmt, std::int32_t* type) {
  const char items[] = {isc_info_sql_stmt_type};
  // The reply is the item byte, a two-byte length with the low byte first, and the value: 1 + 2 +
  // 4 = 7 bytes for a four-byte type.
  char buf[16] = {};
  if (Failed(isc_dsql_sql_info(c->Status, stmt, sizeof items, items, sizeof buf, buf))) {
    Fb_SetErr(c, "isc_dsql_sql_info");
    return false;
  }
  if (buf[0] != isc_info_sql_stmt_type) {
    Fb_SetErrTxt(c, "isc_dsql_sql_info: не удалось узнать тип оператора");
    return false;
  }
  const short len = static_cast<short>(isc_vax_integer(buf + 1, 2));
  if (len < 0 || len > 4) {
    Fb_SetErrTxt(c, "isc_dsql_sql_info: не удалось узнать тип оператора");
    return false;
  }
  *type = isc_vax_integer(buf + 3, len);
  return true;
}

bool Fb_ReadInt(FB_CONN* c, const char* select, std::int32_t* value) {
  *value = 0;
  OneColumn out;
  XSQLDA* da = out.Reset();
  isc_stmt_handle st = 0;
  bool ok = PrepareOne(c, select, &st, da);
  if (ok && da->sqld != 1) {
    Fb_SetErrTxt(c, "Fb_ReadInt: ожидалась одна колонка, получено %i", da->sqld);
    ok = false;
  }
  std::int32_t v = 0;
  short ind = 0;
  if (ok) {
    XSQLVAR& var = da->sqlvar[0];
    // Overriding the described type makes the engine convert the column to a 32-bit integer; the +
    // 1 marks it nullable, so NULL is reported through ind.
    var.sqltype = SQL_LONG + 1;
    var.sqllen = sizeof v;
    var.sqlscale = 0;
    var.sqldata = reinterpret_cast<char*>(&v);
    var.sqlind = &ind;
    if (Failed(isc_dsql_execute(c->Status, &c->Tr, &st, FB_DIALECT, nullptr))) {
      Fb_SetErr(c, "isc_dsql_execute");
      ok = false;
    }
  }
  if (ok) {
    // Only the first row is fetched. Code 100 means no row, which leaves *value at 0 and counts as
    // success.
    const ISC_STATUS rc = isc_dsql_fetch(c->Status, &st, FB_DIALECT, da);
    if (rc == 0) {
      *value = ind < 0 ? 0 : v;
    } else if (rc != 100) {
      Fb_SetErr(c, "isc_dsql_fetch");
      ok = false;
    }
  }
  FreeStmt(&st);
  return ok;
}

bool Fb_ForEachText(FB_CONN* c, const char* select, FB_TEXT_FN fn, void* user) {
  OneColumn out;
  XSQLDA* da = out.Reset();
  isc_stmt_handle st = 0;
  bool ok = PrepareOne(c, select, &st, da);
  // A wider column is refused before execution, so a row always fits the buffer below.
  if (ok && (da->sqld != 1 || da->sqlvar[0].sqllen > FB_TEXT_COLUMN_MAX)) {
    Fb_SetErrTxt(c, "Fb_ForEachText: ожидалась одна текстовая колонка до %i байт",
                 FB_TEXT_COLUMN_MAX);
    ok = false;
  }
  // A 16-bit length and the text.
  struct {
    // This is the SQL_VARYING layout the engine writes into, so the length must stay directly
    // before the text.
    std::uint16_t len;
    char text[FB_TEXT_COLUMN_MAX];
  } row{};
  short ind = 0;
  if (ok) {
    XSQLVAR& var = da->sqlvar[0];
    var.sqltype = SQL_VARYING + 1;
    var.sqllen = FB_TEXT_COLUMN_MAX;
    var.sqldata = reinterpret_cast<char*>(&row);
    var.sqlind = &ind;
    if (Failed(isc_dsql_execute(c->Status, &c->Tr, &st, FB_DIALECT, nullptr))) {
      Fb_SetErr(c, "isc_dsql_execute");
      ok = false;
    }
  }
  while (ok) {
    const ISC_STATUS rc = isc_dsql_fetch(c->Status, &st, FB_DIALECT, da);
    if (rc == 100) break;
    if (rc != 0) {
      Fb_SetErr(c, "isc_dsql_fetch");
      ok = false;
      break;
    }
    const int len = ind < 0 ? 0 : (row.len > FB_TEXT_COLUMN_MAX ? FB_TEXT_COLUMN_MAX : row.len);
    // The next fetch reuses the row buffer, so fn must copy whatever it keeps.
    if (fn) fn(row.text, len, user);
  }
  FreeStmt(&st);
  return ok;
}

bool Fb_TableExists(FB_CONN* c, const char* table, bool* exists) {
  char sql[512];
  // The name is compared as the catalogue stores it, and unquoted identifiers are stored in upper
  // case.
  ms_snprintf(sql, sizeof sql,
              "SELECT CAST(COUNT(*) AS INTEGER) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '%s'",
              table);
  std::int32_t n = 0;
  if (!Fb_ReadInt(c, sql, &n)) return false;
  *exists = n >= 1;
  return true;
}

bool Fb_ColumnExists(FB_CONN* c, const char* table, const char* column, bool* exists) {
  char sql[512];
  ms_snprintf(sql, sizeof sql,
              "SELECT CAST(COUNT(*) AS INTEGER) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME "
              "= '%s' AND RDB$FIELD_NAME = '%s'",
              table, column);
  std::int32_t n = 0;
  // A missing table also counts 0, so it gives "no column" rather than an error.
  if (!Fb_ReadInt(c, sql, &n)) return false;
  *exists = n >= 1;
  return true;
}
