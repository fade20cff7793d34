// Database layer over the Firebird client library's classic API: the process's attachment,
// its status vector and fixed statement and row buffers, one transaction per operation,
// and the database error report. See u_db.h for the rules every operation follows.
#include "u_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "log.h"
#include "platform/base/msprintf.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "udp_link.h"

char DB_ConnectString[DB_CONNECT_STRING_SIZE];

namespace {

constexpr int DB_DIALECT = 3;
constexpr int DB_STATUS_WORDS = 20;
constexpr int DB_TEXT_SIZE = 4096;      // statement text buffers
constexpr int DB_BLOB_TEXT_SIZE = 128;  // DB_WritedBlob's statement
constexpr int DB_INTERPRET_SIZE = 2048;

// ---- Process-wide state (one operation at a time, under g_Lock) ----------------------------

std::mutex g_Lock;
// Set while this thread is inside an operation. It is per thread, so a nested call is told apart
// from a call by another thread, which simply waits for g_Lock.
thread_local bool t_InOperation = false;
isc_db_handle g_Db = 0;
// Atomic because DB_IsConnected reads it without taking g_Lock.
std::atomic<bool> g_Attached{false};
// Filled by the API calls of the running operation and overwritten by the next one, so an error
// code must be read or reported before another call is made. Rollbacks, detaching and dropping
// prepared statements write to a local vector first, which leaves the earlier error here.
ISC_STATUS g_Status[DB_STATUS_WORDS];
char g_Dpb[256];
char g_Password[DB_PASSWORD_MAX + 1];
DB_MSG_BOX_FN g_MsgBox = nullptr;
DB_REPORT_FORMS g_Report{};

// Descriptors and areas. XSQLDA ends in a one-element array, so they live in raw storage.
template <int N>
struct Sqlda {
  // XSQLDA_LENGTH(N) gives the bytes for the header and N column entries. The alignas lets the raw
  // bytes be used as an XSQLDA.
  alignas(XSQLDA) unsigned char raw[XSQLDA_LENGTH(N)];
  // Needed before each use of the descriptor: the library reads version and sqln to learn the
  // layout and how many entries it may fill, and the zeroing removes pointers left by the previous
  // statement.
  XSQLDA* Reset() {
    std::memset(raw, 0, sizeof raw);
    XSQLDA* da = reinterpret_cast<XSQLDA*>(raw);
    da->version = SQLDA_VERSION1;
    da->sqln = N;
    return da;
  }
  XSQLDA* Get() { return reinterpret_cast<XSQLDA*>(raw); }
};

Sqlda<1> g_OutInsert, g_OutUpdate;
Sqlda<DB_MAX_COLUMNS> g_OutSelect;
Sqlda<2> g_OutReadBlob;
Sqlda<1> g_InWriteBlob;
// LayOutColumns aligns offsets to at most 8, counted from the start of the area, so the area
// itself must start on an 8-byte boundary for the resulting addresses to be aligned.
alignas(8) char g_AreaInsert[DB_AREA_SIZE];
alignas(8) char g_AreaUpdate[DB_AREA_SIZE];
alignas(8) char g_AreaSelect[DB_AREA_SIZE];
T_DB_TBL_FIELD g_SelectVals[DB_MAX_COLUMNS];

// Bound parameters of the running operation.
struct ParamArea {
  Sqlda<DB_MAX_PARAMS> da;
  std::int16_t shorts[DB_MAX_PARAMS];
  std::int32_t longs[DB_MAX_PARAMS];
  short nullInd[DB_MAX_PARAMS];
};
ParamArea g_Params;

// Holds the layer for one operation; a call from inside a row or blob function is refused.
class DbOperation {
 public:
  // The check comes before the lock because std::mutex is not recursive: locking it again on the
  // same thread would not return. After a refusal held_ stays false, so every caller has to test
  // Held() before it touches the shared buffers.
  DbOperation() {
    const bool NotInsideDbOperation = !t_InOperation;
    if (!NotInsideDbOperation) {
      DBG_ASSERT(NotInsideDbOperation);
      return;
    }
    g_Lock.lock();
    t_InOperation = true;
    held_ = true;
  }
  ~DbOperation() {
    // A refused object must not unlock: the lock and the flag belong to the outer operation, which
    // is still running.
    if (!held_) return;
    t_InOperation = false;
    g_Lock.unlock();
  }
  DbOperation(const DbOperation&) = delete;
  DbOperation& operator=(const DbOperation&) = delete;
  bool Held() const { return held_; }

 private:
  bool held_ = false;
};

// ---- Statement text ---------------------------------------------------------------------

// A fixed statement buffer that refuses to overflow: an over-long text fails the operation.
template <int N>
class SqlText {
 public:
  void Clear() { len_ = 0; over_ = false; buf_[0] = 0; }
  void Add(const char* fmt, ...) {
    // Once one piece did not fit, later pieces are ignored. Otherwise a short tail could still be
    // appended and give a statement with a hole in the middle.
    if (over_) return;
    std::va_list ap;
    va_start(ap, fmt);
    int n = ms_vsnprintf(buf_ + len_, N - len_, fmt, ap);
    va_end(ap);
    // A negative n means the formatter failed or ran out of room. Len_ + n == N is refused as
    // well, since the terminator needs the last byte. Putting the zero back at len_ removes the
    // partly written piece.
    if (n < 0 || len_ + n >= N) {
      over_ = true;
      buf_[len_] = 0;
      return;
    }
    len_ += n;
  }
  bool Over() const { return over_; }
  const char* Str() const { return buf_; }

 private:
  char buf_[N];
  int len_ = 0;
  bool over_ = false;
};

// Each kind of statement has its own static buffer. The texts stay in place for the whole
// operation, because error reports and the execute call still point into them.
SqlText<DB_TEXT_SIZE> g_TxtDel, g_TxtInsert, g_TxtInsert0, g_TxtUpdate, g_TxtUpdateSet,
    g_TxtSelectTbl, g_TxtSelectVals, g_TxtReadBlob;
SqlText<DB_BLOB_TEXT_SIZE> g_TxtWriteBlob;

bool TextFits(const char* op, bool over) {
  if (over) LOG_MSSG("%s. Текст оператора длиннее %i байт", op, DB_TEXT_SIZE - 1);
  return !over;
}

// ---- Database error report --------------------------------------------------------------

// One report: the operation and the failed call, the statement, then the status lines.
void DB_LOG_ERR(const char* op, const char* call, bool quoted, const char* stmt) {
  // Held for the whole report, so that lines from other threads do not get between its parts.
  LogLocker hold;
  // An installed report function replaces the built-in form entirely, status lines included. It
  // gets an empty string rather than null when there is no statement.
  if (g_Report.Failure) {
    g_Report.Failure(op, call, quoted, stmt ? stmt : "", g_Status);
    return;
  }
  LogStart();
  LogStamp();
  if (quoted)
    LogAppend("%s. \"%s\"\r\n", op, call);
  else
    LogAppend("%s. %s\r\n", op, call);
  LogMidnightCheck();
  const char* s = stmt ? stmt : "";
  LogAppendRaw(s, std::strlen(s));  // Windows-1251 bytes as sent
  LogAppendRaw("\r\n", 2);
  LogWriteLine();
  DB_LogStatusLines(g_Status);
}

bool Failed(ISC_STATUS rc) { return rc != 0; }

// ---- Transactions and statements --------------------------------------------------------

bool StartTr(isc_tr_handle* tr, const char* op, const char* stmt) {
  *tr = 0;
  // One database and an empty parameter block, so the transaction runs with Firebird's default
  // settings.
  if (Failed(isc_start_transaction(g_Status, tr, 1, &g_Db, 0, nullptr))) {
    DB_LOG_ERR(op, "isc_start_transaction", false, stmt);
    *tr = 0;
    return false;
  }
  return true;
}

// Commits a started transaction; a failed commit is reported and the transaction rolled
// back, so that no transaction outlives its operation. False when the commit failed.
bool EndTr(isc_tr_handle* tr, const char* op, const char* stmt) {
  // A zero handle means that no transaction was started. That counts as success, so clean-up code
  // may call this after an early failure.
  if (!*tr) return true;
  bool ok = true;
  if (Failed(isc_commit_transaction(g_Status, tr))) {
    DB_LOG_ERR(op, "isc_commit_transaction", false, stmt);
    // The rollback gets its own vector, so g_Status keeps the error of the failed commit.
    ISC_STATUS rb[DB_STATUS_WORDS];
    isc_rollback_transaction(rb, tr);
    ok = false;
  }
  *tr = 0;
  return ok;
}

bool AllocStmt(isc_stmt_handle* st, const char* op, const char* stmt) {
  *st = 0;
  if (Failed(isc_dsql_allocate_statement(g_Status, &g_Db, st))) {
    DB_LOG_ERR(op, "isc_dsql_allocate_statement", false, stmt);
    *st = 0;
    return false;
  }
  return true;
}

void FreeStmt(isc_stmt_handle* st, const char* op, const char* stmt) {
  // Zero means that nothing was allocated, which lets CloseStmt run after a failure at any step.
  if (!*st) return;
  if (Failed(isc_dsql_free_statement(g_Status, st, DSQL_drop)))
    DB_LOG_ERR(op, "isc_dsql_free_statement", false, stmt);
  *st = 0;
}

// Allocates the statement, starts its transaction and prepares the statement into `da`,
// then describes its result columns when `describe`. Stops at the first failed call.
bool OpenStmt(const char* op, const char* stmt, isc_stmt_handle* st, isc_tr_handle* tr,
              XSQLDA* da, bool describe) {
  // Whatever was already made stays in *st and *tr on failure. The caller must therefore call
  // CloseStmt on both outcomes, or the handles are left open.
  if (!AllocStmt(st, op, stmt) || !StartTr(tr, op, stmt)) return false;
  if (Failed(isc_dsql_prepare(g_Status, tr, st, 0, stmt, DB_DIALECT, da))) {
    DB_LOG_ERR(op, "isc_dsql_prepare", false, stmt);
    return false;
  }
  // Needed where LayOutColumns follows, since it works from the column types and lengths.
  // DB_ReadBlob passes false because it sets up its single column by hand.
  if (describe && Failed(isc_dsql_describe(g_Status, st, DB_DIALECT, da))) {
    DB_LOG_ERR(op, "isc_dsql_describe", false, stmt);
    return false;
  }
  return true;
}

// Frees the statement, then commits its transaction (each only if it was made).
void CloseStmt(const char* op, const char* stmt, isc_stmt_handle* st, isc_tr_handle* tr) {
  // The statement is dropped while its transaction is still open. Both steps may overwrite
  // g_Status, so an error code of the main call has to be taken before this.
  FreeStmt(st, op, stmt);
  EndTr(tr, op, stmt);
}

// The next row into `da`: true when one came. The end of the rows is no failure; a broken
// fetch is reported and clears *ok, since the rows so far are incomplete.
bool FetchRow(const char* op, const char* stmt, isc_stmt_handle* st, XSQLDA* da, bool* ok) {
  const ISC_STATUS rc = isc_dsql_fetch(g_Status, st, DB_DIALECT, da);
  if (rc == 0) return true;
  // Code 100 is the API's end-of-rows answer. It counts as the end just when the status vector
  // holds no error; any other nonzero result is a failure.
  if (!(rc == 100 && g_Status[1] == 0)) {
    DB_LOG_ERR(op, "isc_dsql_fetch", false, stmt);
    *ok = false;
  }
  return false;
}

// Places each described column's data and NULL indicator in the area: data aligned to its
// length (text to 1, varying to 2 with 3 more bytes, long to 4 with 4 more), indicator to 2.
// Columns that would not fit fail the operation instead of running past the area.
bool LayOutColumns(XSQLDA* da, int count, char* area, int size, const char* op) {
  int off = 0;
  for (int i = 0; i < count; ++i) {
    XSQLVAR& v = da->sqlvar[i];
    // The lowest bit of sqltype says that the column may be NULL, so it is masked off before
    // comparing with the type constants.
    const int type = v.sqltype & ~1;
    int len = v.sqllen;
    int align = v.sqllen;
    if (type == SQL_TEXT) {
      align = 1;
    } else if (type == SQL_VARYING) {
      // A varying value starts with a 2-byte length before its text, so sqllen alone would be too
      // small a space.
      len = v.sqllen + 3;
      align = 2;
    } else if (type == SQL_LONG) {
      len = v.sqllen + 4;
      align = 4;
    }
    // A zero length would make the rounding below divide by zero, and the upper limit matches the
    // alignment of the areas.
    if (align < 1) align = 1;
    if (align > 8) align = 8;
    // Example: a long of length 4 at offset 0 reserves 8 bytes, with its indicator at (0 + 8 + 1)
    // / 2 * 2 = 8, and the next column starts at 10. A varying of length 10 there reserves 13, its
    // indicator goes to (10 + 13 + 1) / 2 * 2 = 24, and the following column starts from 26.
    off = (off + align - 1) / align * align;
    const int indOff = (off + len + 1) / 2 * 2;
    if (len < 0 || indOff + 2 > size) {
      LOG_MSSG("%s. Колонки не помещаются в %i байт", op, size);
      return false;
    }
    v.sqldata = area + off;
    v.sqlind = reinterpret_cast<short*>(area + indOff);
    off = indOff + 2;
  }
  return true;
}

// The input descriptor for values: text as SQL_TEXT bytes, numbers as Firebird integers,
// type 0 as NULL (or left out when `typedOnly`).
XSQLDA* BindParams(const T_DB_TBL_FIELD* vals, int count, bool typedOnly, const char* op) {
  XSQLDA* da = g_Params.da.Reset();
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const T_DB_TBL_FIELD& f = vals[i];
    // The same test stands in AddTypedNames and AddMarkers. The three must skip the same values,
    // or the number and order of the parameters would no longer match the question marks in the
    // text.
    if (typedOnly && f.Type == DB_TBL_FIELD_TYPE_UNDEFINED) continue;
    if (n == DB_MAX_PARAMS) {
      LOG_MSSG("%s. Больше %i параметров", op, DB_MAX_PARAMS);
      return nullptr;
    }
    // Index n counts bound parameters while i counts the caller's values, so they drift apart once
    // a value has been skipped.
    XSQLVAR& v = da->sqlvar[n];
    switch (f.Type) {
      case DB_TBL_FIELD_TYPE_TEXT:
        v.sqltype = SQL_TEXT;
        // The length is passed explicitly and no terminator is sent. The pointer goes straight
        // into the caller's value, as it does for 32- and 64-bit numbers, so that array must stay
        // unchanged until the statement has run.
        v.sqllen = static_cast<ISC_SHORT>(strnlen(f.Bytes.Txt, DB_TXT_SIZE - 1));
        v.sqldata = const_cast<char*>(f.Bytes.Txt);
        break;
      case DB_TBL_FIELD_TYPE_8:
        // Widened through a 16-bit slot, because the smallest integer type bound here is
        // SQL_SHORT.
        g_Params.shorts[n] = f.Bytes.Val_8;
        v.sqltype = SQL_SHORT;
        v.sqllen = 2;
        v.sqldata = reinterpret_cast<char*>(&g_Params.shorts[n]);
        break;
      case DB_TBL_FIELD_TYPE_16:
        // A 16-bit value is sent as a 32-bit one and so needs a slot of that size.
        g_Params.longs[n] = f.Bytes.Val_16;
        v.sqltype = SQL_LONG;
        v.sqllen = 4;
        v.sqldata = reinterpret_cast<char*>(&g_Params.longs[n]);
        break;
      case DB_TBL_FIELD_TYPE_32:
        v.sqltype = SQL_LONG;
        v.sqllen = 4;
        v.sqldata = const_cast<char*>(reinterpret_cast<const char*>(&f.Bytes.Val_32));
        break;
      case DB_TBL_FIELD_TYPE_64:
        v.sqltype = SQL_INT64;
        v.sqllen = 8;
        v.sqldata = const_cast<char*>(reinterpret_cast<const char*>(&f.Bytes.Val_64));
        break;
      default:
        // An indicator of -1 together with the odd type SQL_TEXT + 1 is how the API is told of a
        // NULL. The data pointer is still set, to an empty string, although the length is 0.
        g_Params.nullInd[n] = -1;
        v.sqltype = SQL_TEXT + 1;
        v.sqllen = 0;
        v.sqldata = const_cast<char*>("");
        v.sqlind = &g_Params.nullInd[n];
        break;
    }
    ++n;
  }
  da->sqld = static_cast<ISC_SHORT>(n);
  return da;
}

// Immediate execution in a transaction of its own, always committed. With `withStmt` a
// statement handle is allocated before and released after it (the by-ID update's form).
bool ExecImmediate(const char* op, const char* stmt, XSQLDA* in, bool withStmt = false) {
  isc_stmt_handle st = 0;
  isc_tr_handle tr = 0;
  // The order matters for clean-up: when the statement cannot be allocated no transaction is
  // started, and CloseStmt skips whichever handle is still zero.
  bool ok = (!withStmt || AllocStmt(&st, op, stmt)) && StartTr(&tr, op, stmt);
  if (ok && Failed(isc_dsql_execute_immediate(g_Status, &g_Db, &tr, 0, stmt, DB_DIALECT, in))) {
    DB_LOG_ERR(op, "isc_dsql_execute_immediate", false, stmt);
    ok = false;
  }
  CloseStmt(op, stmt, &st, &tr);
  return ok;
}

// ---- Prepared inserts ---------------------------------------------------------------------

// DB_Insert_0's statements, each prepared once for its text (one per event view) and kept
// while the attachment lasts: storing an event is one execute and one commit.
struct PreparedStmt {
  std::string text;
  isc_stmt_handle st = 0;
};
// The key is the full statement text, so another table or another choice of typed fields takes its
// own slot. The limit bounds how many statements stay open on the attachment.
constexpr std::size_t DB_MAX_PREPARED = 16;
std::vector<PreparedStmt> g_Prepared;

// Later entries move down by one, so an index obtained from PreparedFor is no longer valid after
// this call.
void DropPrepared(std::size_t i) {
  ISC_STATUS sv[DB_STATUS_WORDS];  // a statement of a lost attachment cannot be freed: no matter
  if (g_Prepared[i].st) isc_dsql_free_statement(sv, &g_Prepared[i].st, DSQL_drop);
  g_Prepared.erase(g_Prepared.begin() + static_cast<std::ptrdiff_t>(i));
}

// Before the attachment goes: its statements go with it.
void FreePrepared() {
  while (!g_Prepared.empty()) DropPrepared(g_Prepared.size() - 1);
}

// The index of the statement prepared for `text`, prepared now within `tr` when new; -1
// when that failed.
int PreparedFor(const char* op, const char* text, isc_tr_handle* tr) {
  // Returns an index and not a pointer, because adding to or erasing from the vector can move its
  // elements.
  for (std::size_t i = 0; i < g_Prepared.size(); ++i)
    if (g_Prepared[i].text == text) return static_cast<int>(i);
  // Entries are appended at the end, so slot 0 is the one prepared longest ago. It goes even if it
  // was used recently.
  if (g_Prepared.size() >= DB_MAX_PREPARED) DropPrepared(0);
  PreparedStmt p{text, 0};
  if (!AllocStmt(&p.st, op, text)) return -1;
  // No output descriptor is given: the statements kept here are plain inserts without a returning
  // clause.
  if (Failed(isc_dsql_prepare(g_Status, tr, &p.st, 0, text, DB_DIALECT, nullptr))) {
    DB_LOG_ERR(op, "isc_dsql_prepare", false, text);
    FreeStmt(&p.st, op, text);
    return -1;
  }
  g_Prepared.push_back(std::move(p));
  return static_cast<int>(g_Prepared.size() - 1);
}

// The names of the typed values: "a, b, c".
template <int N>
void AddTypedNames(SqlText<N>& t, const T_DB_FIELD_NAME* names, int count,
                   const T_DB_TBL_FIELD* vals, const char* suffix) {
  bool first = true;
  for (int i = 0; i < count; ++i) {
    if (vals[i].Type == DB_TBL_FIELD_TYPE_UNDEFINED) continue;
    t.Add(first ? "%s%s" : ", %s%s", names[i], suffix);
    first = false;
  }
}

template <int N>
void AddMarkers(SqlText<N>& t, const T_DB_TBL_FIELD* vals, int count) {
  bool first = true;
  for (int i = 0; i < count; ++i) {
    if (vals[i].Type == DB_TBL_FIELD_TYPE_UNDEFINED) continue;
    t.Add(first ? "?" : ", ?");
    first = false;
  }
}

template <int N>
void BuildInsert(SqlText<N>& t, const char* tbl, const T_DB_FIELD_NAME* names, int count,
                 const T_DB_TBL_FIELD* vals, const char* end) {
  // Example: fields A, B and C, where B has no type, give "INSERT INTO T (A, C) VALUES (?, ?"
  // followed by `end`, which must close the bracket. Omitting B leaves its value to the database's
  // default.
  t.Clear();
  t.Add("INSERT INTO %s (", tbl);
  AddTypedNames(t, names, count, vals, "");
  t.Add(") VALUES (");
  AddMarkers(t, vals, count);
  t.Add("%s", end);
}

bool IsDuplicate() {
  // Looks at the second word of g_Status, where the main error code stands, so it has to be called
  // before any further API call.
  return g_Status[1] == isc_no_dup || g_Status[1] == isc_unique_key_violation;
}

// Prepares a statement that returns at most one row of one column, executes it and leaves
// the column in `area`. `col` is null when the statement returned no column.
struct SingletonResult {
  bool ok = false;
  bool duplicate = false;
  XSQLVAR* col = nullptr;
};

SingletonResult RunSingleton(const char* op, const char* stmt, Sqlda<1>& out, char* area,
                             XSQLDA* in) {
  SingletonResult r;
  XSQLDA* da = out.Reset();
  isc_stmt_handle st = 0;
  isc_tr_handle tr = 0;
  bool ok = OpenStmt(op, stmt, &st, &tr, da, true);
  // A statement without a returning clause describes zero columns. It is then executed without an
  // output descriptor, and r.col stays null.
  const bool hasCol = ok && da->sqld >= 1;
  if (hasCol) ok = LayOutColumns(da, 1, area, DB_AREA_SIZE, op);
  if (ok && Failed(isc_dsql_execute2(g_Status, &tr, &st, DB_DIALECT, in,
                                     hasCol ? da : nullptr))) {
    // Taken first, since the report and the clean-up that follow may change g_Status.
    r.duplicate = IsDuplicate();
    DB_LOG_ERR(op, "isc_dsql_execute2", false, stmt);
    ok = false;
  }
  CloseStmt(op, stmt, &st, &tr);
  r.ok = ok;
  // The pointer stays usable after the statement is dropped, because descriptor and area are
  // static. It lasts until the next operation that uses the same pair, so the caller reads it
  // while still holding the layer.
  if (ok && hasCol) r.col = &da->sqlvar[0];
  return r;
}

std::int32_t First32(const XSQLVAR* v) {
  // Copied byte by byte because the area is a plain char array. The first four bytes are taken
  // whatever the column's type.
  std::int32_t x = 0;
  std::memcpy(&x, v->sqldata, sizeof x);
  return x;
}

// The indicator means something just when the type's lowest bit marks the column as nullable, so
// that bit is tested first.
bool IsNull(const XSQLVAR& v) { return (v.sqltype & 1) && v.sqlind && *v.sqlind < 0; }

// ---- Selects ----------------------------------------------------------------------------

// Converts the fetched row into values by the column types (DB_ColumnValue; NULLs and
// columns of other types stay type 0).
void ConvertRow(const XSQLDA* da, int count, T_DB_TBL_FIELD* vals) {
  // Needed because DB_ColumnValue leaves its target untouched for a NULL or an unsupported type;
  // without it the previous row's value would show through. It also covers values beyond the
  // columns that the statement returned.
  std::memset(vals, 0, sizeof(T_DB_TBL_FIELD) * static_cast<std::size_t>(count));
  const int n = count < da->sqld ? count : da->sqld;
  for (int i = 0; i < n; ++i) DB_ColumnValue(da->sqlvar[i], vals[i]);
}

// One select: prepare, describe, lay out, execute, then `onRow` per fetched row. True
// only when the statement ran and the rows ended normally.
template <typename OnRow>
bool RunSelect(const char* op, const char* stmt, XSQLDA* in, OnRow onRow) {
  XSQLDA* da = g_OutSelect.Reset();
  isc_stmt_handle st = 0;
  isc_tr_handle tr = 0;
  bool ok = OpenStmt(op, stmt, &st, &tr, da, true);
  if (ok) {
    // The described number of columns can exceed the entries in the descriptor, so the smaller of
    // the two is laid out.
    const int cols = da->sqld < da->sqln ? da->sqld : da->sqln;
    ok = LayOutColumns(da, cols, g_AreaSelect, DB_AREA_SIZE, op);
  }
  if (ok && Failed(isc_dsql_execute(g_Status, &tr, &st, DB_DIALECT, in))) {
    DB_LOG_ERR(op, "isc_dsql_execute", false, stmt);
    ok = false;
  }
  while (ok && FetchRow(op, stmt, &st, da, &ok)) onRow(da);
  CloseStmt(op, stmt, &st, &tr);
  return ok;
}

void CheckColumns(int NumOfFields) { DBG_ASSERT(NumOfFields < 30); }

// A null result has two meanings, told apart by *ok: no parameters were given, which is fine, or
// binding failed, and the statement must not run.
XSQLDA* BindOrNull(const T_DB_TBL_FIELD* params, int numOfParams, const char* op, bool* ok) {
  *ok = true;
  if (!params || numOfParams <= 0) return nullptr;
  XSQLDA* in = BindParams(params, numOfParams, false, op);
  if (!in) *ok = false;
  return in;
}

bool SelectRaw(const char* stmt, int NumOfFields, DB_READ_ROW_RAW fReadRow,
               std::int32_t* rowCnt, const T_DB_TBL_FIELD* params, int numOfParams) {
  DbOperation hold;
  if (!hold.Held()) return false;
  CheckColumns(NumOfFields);
  if (rowCnt) *rowCnt = 0;
  bool ok;
  XSQLDA* in = BindOrNull(params, numOfParams, "DB_Select", &ok);
  if (!ok) return false;
  return RunSelect("DB_Select", stmt, in, [&](XSQLDA* da) {
    if (rowCnt) ++*rowCnt;
    // The function gets the live descriptor entries. Their data is overwritten by the next fetch,
    // so anything it needs later has to be copied. The count above includes rows even when no
    // function is given.
    if (fReadRow) fReadRow(&da->sqlvar[0]);
  });
}

bool SelectVals(const char* stmt, int NumOfFields, DB_READ_ROW fReadRow, void* user,
                const T_DB_TBL_FIELD* params, int numOfParams) {
  DbOperation hold;
  if (!hold.Held()) return false;
  CheckColumns(NumOfFields);
  bool ok;
  XSQLDA* in = BindOrNull(params, numOfParams, "DB_Select", &ok);
  // At least one field is required here, whereas SelectRaw accepts zero because it builds no value
  // array.
  if (!ok || NumOfFields <= 0) return false;
  // The statement form's own array, allocated for the call.
  std::unique_ptr<T_DB_TBL_FIELD[]> vals(new T_DB_TBL_FIELD[NumOfFields]);
  return RunSelect("DB_Select", stmt, in, [&](XSQLDA* da) {
    ConvertRow(da, NumOfFields, vals.get());
    // The same array is refilled for each row and freed after the select, so the function must
    // copy what it wants to keep.
    if (fReadRow) fReadRow(vals.get(), user);
  });
}

// ---- Password file ---------------------------------------------------------------------

bool StorePassword(const char* pw, std::size_t len) {
  // An over-long password is refused as a whole and the stored one stays as it was. The limit
  // leaves room for the terminator in g_Password.
  if (len > DB_PASSWORD_MAX) return false;
  std::memcpy(g_Password, pw, len);
  g_Password[len] = 0;
  LinkSetPassword(pw, len);  // the workstation link's key comes from the same secret
  return true;
}

}  // namespace

// ---- Settings -------------------------------------------------------------------------------

bool DB_SetPassword(const char* password) {
  DbOperation hold;
  if (!hold.Held()) return false;
  const char* p = password ? password : "";
  return StorePassword(p, std::strlen(p));
}

namespace {

// The password file lies in a folder the installation's group writes: a member may have put a
// file of its own (or a link to one) in its place. Only the installation's file is taken: a file of
// root's, or of this program's own user, that no one else may change.
bool InstallationsFile(int fd) {
  struct stat st {};
  // The open descriptor is examined rather than the name, so the answer holds for the very file
  // that is read next, even if the name is changed meanwhile. Mask 022 covers writing by group and
  // others: mode 0644 passes, 0664 does not.
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == 0 || st.st_uid == ::geteuid()) &&
         (st.st_mode & 022) == 0;
}

}  // namespace

bool DB_LoadPassword(const char* path) {
  // What the name leads to is checked (the converter names a descriptor it holds).
  const int fd = path ? ::open(NativePath(std::string_view(path)).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (fd < 0) {
    LOG_MSSG("DB_LoadPassword. Файл пароля базы данных не открылся: %s", path ? path : "");
    return false;
  }
  // The file was opened non-blocking, so a pipe under this name cannot hold up the program before
  // it is refused. After fdopen succeeds the stream owns the descriptor and fclose closes it;
  // otherwise it is closed by hand.
  std::FILE* f = InstallationsFile(fd) ? ::fdopen(fd, "rb") : nullptr;
  if (!f) {
    ::close(fd);
    LOG_MSSG("DB_LoadPassword. Файл пароля базы данных не установки (не root, или его меняют другие): %s", path);
    return false;
  }
  char buf[DB_PASSWORD_MAX + 3];
  // Up to DB_PASSWORD_MAX + 2 bytes are read, enough for the longest password and a line ending. A
  // longer line therefore yields a length above the limit and is refused by StorePassword instead
  // of being cut.
  const std::size_t got = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  std::size_t len = 0;
  while (len < got && buf[len] != '\r' && buf[len] != '\n' && buf[len] != 0) ++len;
  // The password is the first line without its line ending; an empty one counts as a failure.
  bool ok = len > 0;
  if (ok) {
    DbOperation hold;
    ok = hold.Held() && StorePassword(buf, len);
  }
  std::memset(buf, 0, sizeof buf);
  if (!ok) LOG_MSSG("DB_LoadPassword. Пароль базы данных не прочитан: %s", path);
  return ok;
}

const char* DB_Password() { return g_Password; }

// The Firebird library finds its own files and its lock folder through these two environment
// variables, so they have to be in place before it starts up. Earlier values are replaced.
void DB_SetEngineRoot(const char* rootPath) {
  const std::string root = NativePath(std::string_view(rootPath ? rootPath : ""));
  ::setenv("FIREBIRD", root.c_str(), 1);
  ::setenv("FIREBIRD_LOCK", PathJoin(root, "lock").c_str(), 1);
}

void DB_SetMsgBox(DB_MSG_BOX_FN fn) { g_MsgBox = fn; }

// Null brings back an empty set of functions, and with it the layer's own report form.
void DB_SetReportForms(const DB_REPORT_FORMS* forms) { g_Report = forms ? *forms : DB_REPORT_FORMS{}; }

// ---- Connection ---------------------------------------------------------------------------

namespace {

void DisconnectLocked() {
  // Must come before detaching, while the statement handles still belong to a live attachment.
  FreePrepared();
  if (g_Db) {
    // A failed detach is ignored, and the handle is cleared anyway so that the next connection
    // starts from zero.
    ISC_STATUS sv[DB_STATUS_WORDS];
    isc_detach_database(sv, &g_Db);
    g_Db = 0;
  }
  g_Attached = false;
}

// isc_dpb_version1, user name SYSDBA, password: 11 bytes plus the password.
short BuildDpb() {
  std::memset(g_Dpb, 0, sizeof g_Dpb);
  const std::size_t n = std::strlen(g_Password);
  short len = 0;
  g_Dpb[len++] = isc_dpb_version1;
  g_Dpb[len++] = isc_dpb_user_name;
  g_Dpb[len++] = 6;
  std::memcpy(g_Dpb + len, "SYSDBA", 6);
  len += 6;
  g_Dpb[len++] = isc_dpb_password;
  g_Dpb[len++] = static_cast<char>(n);
  std::memcpy(g_Dpb + len, g_Password, n);
  len += static_cast<short>(n);
  return len;
}

}  // namespace

bool DB_Connect() {
  DbOperation hold;
  if (!hold.Held()) return false;
  // Connecting again drops the old attachment first, so after a failed attempt the layer is
  // disconnected even if it was connected before.
  DisconnectLocked();
  const short dpbLen = BuildDpb();
  g_Db = 0;
  const ISC_STATUS rc = isc_attach_database(g_Status, 0, DB_ConnectString, &g_Db, dpbLen, g_Dpb);
  // The block holds a copy of the password and is cleared whether or not the attachment succeeded.
  std::memset(g_Dpb, 0, sizeof g_Dpb);
  if (!Failed(rc)) {
    g_Attached = true;
    return true;
  }
  g_Db = 0;
  if (g_Report.ConnectFailure) {
    LogLocker log;
    g_Report.ConnectFailure(DB_ConnectString, g_Status);
  } else {
    LogLocker log;
    LogStart();
    LogStamp();
    LogAppend("DB_Connect. isc_attach_database: ");
    // Written raw, with its length bounded by the buffer, so the string is not taken for a format
    // and a missing terminator cannot lead past the end.
    LogAppendRaw(DB_ConnectString, strnlen(DB_ConnectString, DB_CONNECT_STRING_SIZE - 1));
    LogAppendRaw("\r\n", 2);
    LogMidnightCheck();
    LogWriteLine();
    DB_LogStatusLines(g_Status);
  }
  // Tested after the log lock is released, so an open message box does not hold up other threads'
  // logging. The operation is still held, though, so a database call made from the box's function
  // on this thread is refused.
  if (g_Status[1] == isc_sys_request && g_MsgBox)
    g_MsgBox(1, u"Системная ошибка", u"Мало места на диске для базы данных.",
             u"Обратитесь к администратору системы.");
  return false;
}

void DB_Disconnect() {
  DbOperation hold;
  if (!hold.Held()) return;
  DisconnectLocked();
}

// Tells whether the last connect succeeded and no disconnect followed; the server is not asked. As
// it takes no lock, it may be called from a row or blob function.
bool DB_IsConnected() { return g_Attached; }

// ---- Error report -------------------------------------------------------------------------

static_assert(ISC_STATUS_LENGTH == DB_STATUS_WORDS, "one status vector size for the layer and its users");

void DB_LogStatusLines(const ISC_STATUS* status) {
  char text[DB_INTERPRET_SIZE];
  // The vector is read in pairs, a tag and its value, and tag 0 ends it. Fb_interpret moves the
  // pointer it is given, so it works on the copy p while k decides the position.
  for (int k = 0; k < DB_STATUS_WORDS; k += 2) {
    if (status[k] == 0) break;
    const ISC_STATUS* p = status + k;
    text[0] = 0;
    if (fb_interpret(text, sizeof text, &p) <= 0) text[0] = 0;
    LogStart();
    const auto w2 = static_cast<std::uint32_t>(status[k + 1]);
    LogAppend("\t %i   0x%08X | %u   ", static_cast<int>(status[k]), w2, w2);
    LogAppendRaw(text, std::strlen(text));
    LogAppendRaw("\r\n", 2);
    LogWriteLine();
  }
}

// ---- Statements ---------------------------------------------------------------------------

bool DB_Exe(const char* stmt) {
  DbOperation hold;
  if (!hold.Held()) return false;
  return ExecImmediate("DB_Exe", stmt, nullptr);
}

bool DB_Exe(const char* stmt, const T_DB_TBL_FIELD* params, int numOfParams) {
  DbOperation hold;
  if (!hold.Held()) return false;
  bool ok;
  XSQLDA* in = BindOrNull(params, numOfParams, "DB_Exe", &ok);
  return ok && ExecImmediate("DB_Exe", stmt, in);
}

bool DB_ExeTr(const DB_STMT* stmts, int numOfStmts) {
  DbOperation hold;
  if (!hold.Held()) return false;
  const char* op = "DB_ExeTr";
  if (numOfStmts < 0 || (numOfStmts > 0 && !stmts)) return false;
  // Serves as the text in reports on starting and committing, which concern no single statement.
  // With zero statements an empty transaction is started and committed.
  const char* first = numOfStmts > 0 && stmts[0].stmt ? stmts[0].stmt : "";
  isc_tr_handle tr = 0;
  if (!StartTr(&tr, op, first)) return false;
  const char* failed = nullptr;
  for (int i = 0; i < numOfStmts && !failed; i++) {
    const DB_STMT& st = stmts[i];
    if (!st.stmt) {
      failed = first;
      LOG_MSSG("%s. Оператор %i без текста", op, i);
      break;
    }
    bool bound;
    // Every statement rebinds the one shared parameter area. That works because each is executed
    // before the next is bound.
    XSQLDA* in = BindOrNull(st.params, st.numOfParams, op, &bound);
    if (!bound) {
      failed = st.stmt;
      break;
    }
    if (Failed(isc_dsql_execute_immediate(g_Status, &g_Db, &tr, 0, st.stmt, DB_DIALECT, in))) {
      DB_LOG_ERR(op, "isc_dsql_execute_immediate", false, st.stmt);
      failed = st.stmt;
    }
  }
  // The statements take effect together at this commit. If one failed, the rollback below undoes
  // those before it.
  if (!failed) return EndTr(&tr, op, first);
  ISC_STATUS rb[DB_STATUS_WORDS];
  if (isc_rollback_transaction(rb, &tr)) {
    // Copied just when the rollback itself failed, because DB_LOG_ERR reports from g_Status.
    std::memcpy(g_Status, rb, sizeof rb);
    DB_LOG_ERR(op, "isc_rollback_transaction", false, failed);
  }
  return false;
}

bool DB_Del(const char* tbl, std::int32_t id, bool withChildren) {
  DbOperation hold;
  if (!hold.Held()) return false;
  g_TxtDel.Clear();
  g_TxtDel.Add("DELETE FROM %s  WHERE (ID=%i)", tbl, id);
  // Example: id 5 gives "(ID=5) OR (ID_PARENT=5)", which takes direct children and not deeper
  // levels.
  if (withChildren) g_TxtDel.Add(" OR (ID_PARENT=%i)", id);
  if (!TextFits("DB_Del", g_TxtDel.Over())) return false;
  return ExecImmediate("DB_Del", g_TxtDel.Str(), nullptr);
}

std::int32_t DB_Insert(const char* tbl, const T_DB_FIELD_NAME* names, int numOfFields,
                       const T_DB_TBL_FIELD* vals) {
  DbOperation hold;
  if (!hold.Held()) return 0;
  BuildInsert(g_TxtInsert, tbl, names, numOfFields, vals, ") returning ID;");
  if (!TextFits("DB_Insert", g_TxtInsert.Over())) return 0;
  // With true, untyped values are left out here just as in the text. A value that should become
  // NULL therefore cannot be passed this way: its column is not named at all.
  XSQLDA* in = BindParams(vals, numOfFields, true, "DB_Insert");
  if (!in) return 0;
  SingletonResult r = RunSingleton("DB_Insert", g_TxtInsert.Str(), g_OutInsert, g_AreaInsert, in);
  // Returns -1 when a key or unique index refused the row, and 0 for other failures, so a caller
  // can tell an existing row from an error.
  if (!r.ok) return r.duplicate ? -1 : 0;
  return r.col ? First32(r.col) : 0;
}

bool DB_Insert_0(const char* tbl, const T_DB_FIELD_NAME* names, int numOfFields,
                 const T_DB_TBL_FIELD* vals) {
  DbOperation hold;
  if (!hold.Held()) return false;
  BuildInsert(g_TxtInsert0, tbl, names, numOfFields, vals, ");");
  if (!TextFits("DB_Insert_0", g_TxtInsert0.Over())) return false;
  const char* op = "DB_Insert_0";
  const char* stmt = g_TxtInsert0.Str();
  XSQLDA* in = BindParams(vals, numOfFields, true, op);
  isc_tr_handle tr = 0;
  if (!in || !StartTr(&tr, op, stmt)) return false;
  // Prepared inside the transaction that also runs the insert, so a new text needs no second
  // transaction.
  const int i = PreparedFor(op, stmt, &tr);
  bool ok = i >= 0;
  if (ok && Failed(isc_dsql_execute(g_Status, &tr, &g_Prepared[static_cast<std::size_t>(i)].st, DB_DIALECT, in))) {
    DB_LOG_ERR(op, "isc_dsql_execute", false, stmt);
    ok = false;
  }
  // A row is stored only once its commit went through. A statement that failed is prepared
  // anew next time: whatever made it fail may have made it unusable.
  ok = EndTr(&tr, op, stmt) && ok;
  if (!ok && i >= 0) DropPrepared(static_cast<std::size_t>(i));
  return ok;
}

bool DB_Update(const char* tbl, const T_DB_FIELD_NAME* names, int numOfFields,
               const T_DB_TBL_FIELD* vals, std::int32_t id) {
  DbOperation hold;
  if (!hold.Held()) return false;
  g_TxtUpdate.Clear();
  g_TxtUpdate.Add("UPDATE %s SET ", tbl);
  // Typed fields alone are set, for example "A=?, C=?"; columns whose value has no type keep what
  // is stored.
  AddTypedNames(g_TxtUpdate, names, numOfFields, vals, "=?");
  g_TxtUpdate.Add(" WHERE (ID=%i)", id);
  if (!TextFits("DB_Update", g_TxtUpdate.Over())) return false;
  const char* stmt = g_TxtUpdate.Str();
  XSQLDA* in = BindParams(vals, numOfFields, true, "DB_Update");
  // True means that the statement ran. Whether a row with this ID existed is not checked.
  return in && ExecImmediate("DB_Update", stmt, in, true);
}

std::int32_t DB_Update(const char* tbl, const char* set, const char* where, const char* retCol) {
  DbOperation hold;
  if (!hold.Held()) return -1;
  g_TxtUpdateSet.Clear();
  g_TxtUpdateSet.Add("UPDATE %s  ", tbl);
  // Both clauses are taken as ready SQL text with no parameters bound, so values in them must
  // already be written as literals.
  g_TxtUpdateSet.Add(" SET %s WHERE %s", set, where);
  if (retCol) g_TxtUpdateSet.Add(" returning %s;", retCol);
  if (!TextFits("DB_Update", g_TxtUpdateSet.Over())) return -1;
  SingletonResult r =
      RunSingleton("DB_Update", g_TxtUpdateSet.Str(), g_OutUpdate, g_AreaUpdate, nullptr);
  if (!r.ok) return -1;
  // Without a returned column there is nothing to read, and 0 just says that the statement ran.
  if (!retCol) return 0;
  // No updated row leaves the returned column NULL: not a value.
  if (!r.col || IsNull(*r.col)) return -1;
  return First32(r.col);
}

// ---- Selects ------------------------------------------------------------------------------

bool DB_Select(const char* stmt, int NumOfFields, DB_READ_ROW_RAW fReadRow, std::int32_t* rowCnt) {
  return SelectRaw(stmt, NumOfFields, fReadRow, rowCnt, nullptr, 0);
}

bool DB_Select(const char* stmt, int NumOfFields, DB_READ_ROW_RAW fReadRow, std::int32_t* rowCnt,
               const T_DB_TBL_FIELD* params, int numOfParams) {
  return SelectRaw(stmt, NumOfFields, fReadRow, rowCnt, params, numOfParams);
}

bool DB_Select(const char* stmt, int NumOfFields, DB_READ_ROW fReadRow, void* user) {
  return SelectVals(stmt, NumOfFields, fReadRow, user, nullptr, 0);
}

bool DB_Select(const char* stmt, int NumOfFields, DB_READ_ROW fReadRow, void* user,
               const T_DB_TBL_FIELD* params, int numOfParams) {
  return SelectVals(stmt, NumOfFields, fReadRow, user, params, numOfParams);
}

bool DB_Select(const char* tbl, const T_DB_FIELD_NAME* names, int NumOfFields, const char* tail,
               DB_READ_ROW_RAW fReadRow, const char* extraSel, int NumOfJoinedFields,
               const char* join) {
  DbOperation hold;
  if (!hold.Held()) return false;
  DBG_ASSERT((NumOfFields+ NumOfJoinedFields) < 30);
  // The main table gets the alias t just when joined columns are announced, so that equal names in
  // both tables stay distinct. Example: ID and NAME with extra "g.TXT" give "SELECT  t.ID, t.NAME,
  // g.TXT FROM T t ". With a count of 0 the extra text is still selected, but without the alias.
  const bool joined = extraSel && NumOfJoinedFields != 0;
  auto& t = g_TxtSelectTbl;
  t.Clear();
  t.Add("SELECT ");
  for (int i = 0; i < NumOfFields; ++i) {
    if (i) t.Add(",");
    t.Add(joined ? " t.%s" : " %s", names[i]);
  }
  if (extraSel) t.Add(", %s", extraSel);
  t.Add(" FROM %s", tbl);
  if (joined) t.Add(" t ");
  if (join) t.Add(" %s", join);
  if (tail && tail[0]) t.Add(" %s;", tail);
  if (!TextFits("DB_Select", t.Over())) return false;
  return RunSelect("DB_Select", t.Str(), nullptr, [&](XSQLDA* da) {
    if (fReadRow) fReadRow(&da->sqlvar[0]);
  });
}

bool DB_Select(const char* tbl, const T_DB_FIELD_NAME* names, int NumOfFields, const char* tail,
               DB_READ_ROW fReadRow, void* user, T_DB_TBL_FIELD* vals) {
  DBG_ASSERT(fReadRow != 0);
  // Unlike the other forms, this one refuses to run without a row function.
  if (!fReadRow) return false;
  DbOperation hold;
  if (!hold.Held()) return false;
  CheckColumns(NumOfFields);
  auto& t = g_TxtSelectVals;
  t.Clear();
  t.Add("SELECT ");
  for (int i = 0; i < NumOfFields; ++i) t.Add(i ? ", %s" : "%s", names[i]);
  t.Add(" FROM %s", tbl);
  if (tail) t.Add(" %s;", tail);
  if (!TextFits("DB_Select", t.Over())) return false;
  T_DB_TBL_FIELD* out = vals ? vals : g_SelectVals;
  // A caller's own array must hold NumOfFields values. The shared one is limited to
  // DB_MAX_COLUMNS, so the count is cut to that size.
  const int n = vals ? NumOfFields : (NumOfFields < DB_MAX_COLUMNS ? NumOfFields : DB_MAX_COLUMNS);
  return RunSelect("DB_Select", t.Str(), nullptr, [&](XSQLDA* da) {
    ConvertRow(da, n, out);
    fReadRow(out, user);
  });
}

void DB_ColumnValue(const XSQLVAR& v, T_DB_TBL_FIELD& f) {
  // Returns without changing f, so the caller has to clear it beforehand to recognise a missing
  // value.
  if (IsNull(v) || !v.sqldata) return;
  switch (v.sqltype & ~1) {
    case SQL_VARYING: {
      std::uint16_t len = 0;
      std::memcpy(&len, v.sqldata, sizeof len);
      if (len > v.sqllen) len = static_cast<std::uint16_t>(v.sqllen);  // never past the column
      // The text begins after the 2-byte length and is not zero-terminated, hence the explicit
      // length.
      f.SetTxt(v.sqldata + 2, len);
      break;
    }
    case SQL_TEXT:
      // A one-byte text column is read as a digit: '1' becomes 0x31 - 0x30 = 1. Longer ones are
      // passed at full length, including the blanks the database pads them with.
      if (v.sqllen == 1) {
        f.Type = DB_TBL_FIELD_TYPE_8;
        f.Bytes.Val_8 = static_cast<std::uint8_t>(v.sqldata[0] - '0');
      } else {
        f.SetTxt(v.sqldata, static_cast<std::size_t>(v.sqllen));
      }
      break;
    case SQL_LONG: {
      std::int32_t x;
      std::memcpy(&x, v.sqldata, sizeof x);
      // Going through the signed 64-bit type keeps the sign: -1 becomes 64 set bits, not
      // 0xFFFFFFFF.
      f.SetVal_64(static_cast<std::uint64_t>(static_cast<std::int64_t>(x)));
      break;
    }
    case SQL_SHORT: {
      std::int16_t x;
      std::memcpy(&x, v.sqldata, sizeof x);
      f.SetVal_32(x);
      break;
    }
    case SQL_INT64: {
      std::int64_t x;
      std::memcpy(&x, v.sqldata, sizeof x);
      f.SetVal_64(static_cast<std::uint64_t>(x));
      break;
    }
    default: break;  // dates, times, blobs, arrays and the rest: no value
  }
}

// ---- Blobs --------------------------------------------------------------------------------

bool DB_ReadBlob(const char* tbl, const char* col, std::int32_t id, DB_BLOB_FN fReadBlob,
                 void* user, std::int32_t userInt) {
  DbOperation hold;
  if (!hold.Held()) return false;
  const char* op = "DB_ReadBlob";
  auto& t = g_TxtReadBlob;
  t.Clear();
  t.Add("SELECT %s FROM %s ", col, tbl);
  // With id 0 there is no condition, so the blobs of all rows are read one after another.
  if (id != 0) t.Add("WHERE (ID=%i)", id);
  if (!TextFits(op, t.Over())) return false;
  const char* stmt = t.Str();

  XSQLDA* da = g_OutReadBlob.Reset();
  ISC_QUAD blobId{};
  short ind = 0;
  isc_stmt_handle st = 0;
  isc_tr_handle tr = 0;
  bool ok = OpenStmt(op, stmt, &st, &tr, da, false);
  if (ok) {
    // The blob identifier, with its NULL indicator: a NULL blob has no identifier to open.
    XSQLVAR& v = da->sqlvar[0];
    v.sqltype = SQL_BLOB + 1;
    v.sqllen = sizeof(ISC_QUAD);
    v.sqldata = reinterpret_cast<char*>(&blobId);
    v.sqlind = &ind;
  }
  if (ok && Failed(isc_dsql_execute(g_Status, &tr, &st, DB_DIALECT, nullptr))) {
    DB_LOG_ERR(op, "isc_dsql_execute", true, stmt);
    ok = false;
  }
  while (ok && FetchRow(op, stmt, &st, da, &ok)) {
    // Skipped without calling the function and without failing, so a true result does not prove
    // that a blob was read.
    if (ind < 0) continue;
    isc_blob_handle blob = 0;
    if (Failed(isc_open_blob(g_Status, &g_Db, &tr, &blob, &blobId))) {
      DB_LOG_ERR(op, "isc_open_blob", true, stmt);
      ok = false;
      break;
    }
    // The function gets an open handle and must leave it open, because it is closed right below
    // whatever the function returns. A missing function counts as a failed read.
    const bool read = fReadBlob && fReadBlob(&blob, user, userInt);
    if (Failed(isc_close_blob(g_Status, &blob))) {
      DB_LOG_ERR(op, "isc_close_blob", true, stmt);
      ok = false;
    }
    // Also ends the loop, so no further row is fetched after the function reported a failure.
    if (!read) ok = false;
  }
  CloseStmt(op, stmt, &st, &tr);
  return ok;
}

bool DB_WritedBlob(const char* tbl, const char* col, std::int32_t id, DB_BLOB_FN fWriteBlob,
                   void* user, std::int32_t userInt) {
  DbOperation hold;
  if (!hold.Held()) return false;
  const char* op = "DB_WritedBlob";
  auto& t = g_TxtWriteBlob;
  t.Clear();
  t.Add("UPDATE %s SET %s=?  ", tbl, col);
  // With id 0 the condition is missing and the update applies to every row of the table.
  if (id != 0) t.Add("WHERE (ID=%i)", id);
  if (t.Over()) {
    LOG_MSSG("%s. Текст оператора длиннее %i байт", op, DB_BLOB_TEXT_SIZE - 1);
    return false;
  }
  const char* stmt = t.Str();

  ISC_QUAD blobId{};
  XSQLDA* in = g_InWriteBlob.Reset();
  in->sqld = 1;
  in->sqlvar[0].sqltype = SQL_BLOB;
  in->sqlvar[0].sqllen = sizeof(ISC_QUAD);
  // The descriptor points to blobId before it has a value. Creating the blob fills it, and the
  // update at the end sends it.
  in->sqlvar[0].sqldata = reinterpret_cast<char*>(&blobId);

  isc_tr_handle tr = 0;
  bool ok = StartTr(&tr, op, stmt);
  isc_blob_handle blob = 0;
  if (ok && Failed(isc_create_blob(g_Status, &g_Db, &tr, &blob, &blobId))) {
    DB_LOG_ERR(op, "isc_create_blob", true, stmt);
    ok = false;
  }
  if (ok) {
    const bool written = fWriteBlob && fWriteBlob(&blob, user, userInt);
    // Closing completes the blob's contents, so it has to succeed before the update may store the
    // identifier. It is closed even when the function failed, so that no handle is left open.
    if (Failed(isc_close_blob(g_Status, &blob))) {
      DB_LOG_ERR(op, "isc_close_blob", true, stmt);
      ok = false;
    }
    if (!written) ok = false;
  }
  if (ok && Failed(isc_dsql_execute_immediate(g_Status, &g_Db, &tr, 0, stmt, DB_DIALECT, in))) {
    DB_LOG_ERR(op, "isc_dsql_execute_immediate", true, stmt);
    ok = false;
  }
  EndTr(&tr, op, stmt);
  return ok;
}

namespace {

// One row's step of DB_WriteRowBlobs inside its transaction: the statement, then the blob.
bool WriteRowBlob(isc_tr_handle* tr, const char* stmt, const char* upd, const DB_ROW_BLOB& row,
                  DB_BLOB_FN fWriteBlob) {
  const char* op = "DB_WriteRowBlobs";
  // Optional. It runs before the blob is made, so it can for instance insert the row that the
  // update then fills.
  if (stmt) {
    bool bound;
    XSQLDA* in = BindOrNull(row.params, row.numOfParams, op, &bound);
    if (!bound) return false;
    if (Failed(isc_dsql_execute_immediate(g_Status, &g_Db, tr, 0, stmt, DB_DIALECT, in))) {
      DB_LOG_ERR(op, "isc_dsql_execute_immediate", true, stmt);
      return false;
    }
  }
  ISC_QUAD blobId{};
  isc_blob_handle blob = 0;
  if (Failed(isc_create_blob(g_Status, &g_Db, tr, &blob, &blobId))) {
    DB_LOG_ERR(op, "isc_create_blob", true, upd);
    return false;
  }
  // Called without a null test, because DB_WriteRowBlobs has already refused a missing function.
  const bool written = fWriteBlob(&blob, row.user, 0);
  if (Failed(isc_close_blob(g_Status, &blob))) {
    DB_LOG_ERR(op, "isc_close_blob", true, upd);
    return false;
  }
  if (!written) return false;
  // This descriptor is separate from the parameter area, and it is reset for each row because
  // blobId is a new local variable every time.
  XSQLDA* in = g_InWriteBlob.Reset();
  in->sqld = 1;
  in->sqlvar[0].sqltype = SQL_BLOB;
  in->sqlvar[0].sqllen = sizeof(ISC_QUAD);
  in->sqlvar[0].sqldata = reinterpret_cast<char*>(&blobId);
  if (Failed(isc_dsql_execute_immediate(g_Status, &g_Db, tr, 0, upd, DB_DIALECT, in))) {
    DB_LOG_ERR(op, "isc_dsql_execute_immediate", true, upd);
    return false;
  }
  return true;
}

}  // namespace

bool DB_WriteRowBlobs(const char* tbl, const char* col, const char* stmt, const DB_ROW_BLOB* rows,
                      int numOfRows, DB_BLOB_FN fWriteBlob, const char* lastStmt) {
  DbOperation hold;
  if (!hold.Held()) return false;
  const char* op = "DB_WriteRowBlobs";
  if (!fWriteBlob || numOfRows < 0 || (numOfRows > 0 && !rows)) return false;
  for (int i = 0; i < numOfRows; i++) {
    // IDs are checked before the transaction starts, so one bad row stops the whole call before
    // anything is written.
    if (rows[i].id != 0) continue;
    LOG_MSSG("%s. %s.%s: a row without ID is not written", op, tbl, col);
    return false;
  }
  isc_tr_handle tr = 0;
  if (!StartTr(&tr, op, stmt ? stmt : tbl)) return false;
  bool ok = true;
  auto& t = g_TxtWriteBlob;
  for (int i = 0; ok && i < numOfRows; i++) {
    t.Clear();
    t.Add("UPDATE %s SET %s=?  WHERE (ID=%i)", tbl, col, rows[i].id);
    if (t.Over()) {
      LOG_MSSG("%s. Текст оператора длиннее %i байт", op, DB_BLOB_TEXT_SIZE - 1);
      ok = false;
      break;
    }
    // The update text is rebuilt in the shared buffer for each row, while the caller's statement
    // text stays the same and just its parameters change.
    ok = WriteRowBlob(&tr, stmt, t.Str(), rows[i], fWriteBlob);
  }
  // Runs once after the rows and in the same transaction, also when there are no rows. Its failure
  // undoes them too.
  if (ok && lastStmt && Failed(isc_dsql_execute_immediate(g_Status, &g_Db, &tr, 0, lastStmt, DB_DIALECT, nullptr))) {
    DB_LOG_ERR(op, "isc_dsql_execute_immediate", true, lastStmt);
    ok = false;
  }
  // Rows, blobs and the last statement are committed together, and a failed commit makes the whole
  // call fail.
  if (ok) return EndTr(&tr, op, stmt ? stmt : tbl);
  ISC_STATUS rb[DB_STATUS_WORDS];
  if (isc_rollback_transaction(rb, &tr)) {
    std::memcpy(g_Status, rb, sizeof rb);
    DB_LOG_ERR(op, "isc_rollback_transaction", false, stmt ? stmt : tbl);
  }
  return false;
}
