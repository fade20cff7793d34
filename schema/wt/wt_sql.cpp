// Working-time SQL building blocks and the user cache (see wt_sql.h).
#include "wt_sql.h"

#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "prj/funct/log.h"
#include "wt_curr_user.h"

namespace {

// The lowest bit of sqltype marks a column that can be NULL. The indicator is consulted only for
// such a column, and a negative value means NULL.
bool IsNullCol(const XSQLVAR& c) { return (c.sqltype & 1) && c.sqlind && *c.sqlind < 0; }

// The user cache: every SW_USERS row as (ID, LOGIN), refilled whenever a lookup misses.
struct WT_USER {
  std::int32_t ID;
  std::u16string LOGIN;
};
std::vector<WT_USER> g_Users;
// Kept apart from g_Users.empty() so that a successful load of no rows still counts as loaded.
bool g_UsersLoaded = false;

void OnUserRow(XSQLVAR* col) {
  g_Users.push_back({std::int32_t(WT_ColInt(col[0])), WT_ColWText(col[1])});
}

// Looks the cache up with `match`, loading it first when it is not loaded, and once more
// after a miss (a user created since the last load).
template <class MATCH>
const WT_USER* FindUser(MATCH match) {
  // The first pass searches what is cached, the second searches after a forced reload, so an
  // unknown user costs two queries when the cache was not loaded yet. The returned pointer refers
  // into g_Users and is valid only until the next WT_Users_Load.
  for (int pass = 0; pass < 2; pass++) {
    if (pass == 1 || !g_UsersLoaded) WT_Users_Load();
    for (const WT_USER& u : g_Users)
      if (match(u)) return &u;
  }
  return nullptr;
}

// ---- blob statements ------------------------------------------------------------------

constexpr int WT_STATUS_WORDS = 20;
// A segment's length is passed as an unsigned short, so this value must stay within 65535.
constexpr unsigned short WT_BLOB_SEGMENT = 32768;

// One database error report in the layer's form: the call, the statement, the status lines.
void LogFbErr(const char* call, const std::string& stmt, const ISC_STATUS* status) {
  LogLocker hold;
  LogStart();
  LogStamp();
  LogAppend("WT_ExecBlob. %s\r\n", call);
  LogAppendRaw(stmt.data(), stmt.size());
  LogAppendRaw("\r\n", 2);
  LogWriteLine();
  // fb_interpret moves this pointer on with each message and returns 0 after the last one. The
  // status array itself is not changed.
  const ISC_STATUS* p = status;
  char text[1024];
  while (fb_interpret(text, sizeof text, &p) > 0) {
    LogStart();
    LogAppend("\t ");
    LogAppendRaw(text, std::strlen(text));
    LogAppendRaw("\r\n", 2);
    LogWriteLine();
  }
}

// The layer's attachment parameters: user SYSDBA and the installation's password.
short BuildDpb(char (&dpb)[256]) {
  // The buffer starts with a version byte, then each item is a tag byte, a length byte and the
  // value. The password therefore begins at offset 11, after 1 + 2 + 6 + 2 bytes, and the returned
  // length is 11 plus its size.
  const char* pw = DB_Password();
  const std::size_t n = std::strlen(pw);
  short len = 0;
  dpb[len++] = isc_dpb_version1;
  dpb[len++] = isc_dpb_user_name;
  dpb[len++] = 6;
  std::memcpy(dpb + len, "SYSDBA", 6);
  len += 6;
  dpb[len++] = isc_dpb_password;
  dpb[len++] = char(n);
  std::memcpy(dpb + len, pw, n);
  return short(len + n);
}

// Creates the blob, executes the statement with it and commits; false at the first failure
// (the transaction is then rolled back).
bool RunWithBlob(isc_db_handle* db, const std::string& stmt, const std::string& bytes) {
  ISC_STATUS sv[WT_STATUS_WORDS];
  isc_tr_handle tr = 0;
  if (isc_start_transaction(sv, &tr, 1, db, 0, nullptr)) {
    LogFbErr("isc_start_transaction", stmt, sv);
    return false;
  }
  ISC_QUAD id{};
  isc_blob_handle blob = 0;
  // Names the first call that failed and serves as the error flag: while it is null the next step
  // runs, and once set the later steps are skipped.
  const char* call = nullptr;
  if (isc_create_blob2(sv, db, &tr, &blob, &id, 0, nullptr)) call = "isc_create_blob2";
  // 70000 bytes go out as segments of 32768, 32768 and 4464. Empty input writes no segment, and
  // the statement then receives an empty blob.
  for (std::size_t pos = 0; !call && pos < bytes.size(); pos += WT_BLOB_SEGMENT) {
    const std::size_t n = std::min<std::size_t>(WT_BLOB_SEGMENT, bytes.size() - pos);
    if (isc_put_segment(sv, &blob, static_cast<unsigned short>(n), bytes.data() + pos))
      call = "isc_put_segment";
  }
  // The blob is closed even after a failed segment. The close has its own status array so that it
  // cannot overwrite the first error in sv; its status is copied there only when nothing failed
  // before.
  if (blob) {
    ISC_STATUS cs[WT_STATUS_WORDS];
    if (isc_close_blob(cs, &blob) && !call) {
      std::memcpy(sv, cs, sizeof sv);
      call = "isc_close_blob";
    }
  }
  if (!call) {
    // Room for a descriptor with exactly one variable, taken as raw bytes because XSQLDA's size
    // depends on the number of variables; hence the explicit alignment.
    alignas(XSQLDA) unsigned char raw[XSQLDA_LENGTH(1)] = {};
    XSQLDA* in = reinterpret_cast<XSQLDA*>(raw);
    in->version = SQLDA_VERSION1;
    in->sqln = in->sqld = 1;
    // The type is set without the nullable bit, so no indicator is needed. The value bound is the
    // blob's ID, filled in by isc_create_blob2, and not the bytes themselves.
    in->sqlvar[0].sqltype = SQL_BLOB;
    in->sqlvar[0].sqllen = sizeof(ISC_QUAD);
    in->sqlvar[0].sqldata = reinterpret_cast<char*>(&id);
    // The length 0 tells the client library to take the statement up to its terminating zero.
    if (isc_dsql_execute_immediate(sv, db, &tr, 0, stmt.c_str(), 3, in))
      call = "isc_dsql_execute_immediate";
  }
  if (!call && isc_commit_transaction(sv, &tr)) call = "isc_commit_transaction";
  if (!call) return true;
  // Logged before the rollback, which uses a separate status array, so the report shows the
  // original error.
  LogFbErr(call, stmt, sv);
  ISC_STATUS rb[WT_STATUS_WORDS];
  // A failed commit leaves the handle set, so that case is rolled back here too.
  if (tr) isc_rollback_transaction(rb, &tr);
  return false;
}

}  // namespace

// ---- values ---------------------------------------------------------------------------

std::string WT_SqlNum(std::int64_t v) { return ms_format("%I64d", static_cast<long long>(v)); }

std::string WT_SqlId(std::int64_t v) { return v ? WT_SqlNum(v) : "NULL"; }

// -1 stands for "no value" here, unlike WT_SqlId, because 0 is a valid time of day and has to be
// written as 0.
std::string WT_SqlOpt(std::int32_t v) { return v == -1 ? "NULL" : WT_SqlNum(v); }

std::string WT_SqlText(const std::u16string& text, std::size_t n) {
  if (text.empty()) return "NULL";
  // The cut comes before the quotes are doubled, so n counts characters of the text and a doubled
  // pair is never split: a'b with n = 2 gives 'a'''.
  const std::string a = Cp1251FromUtf16(std::u16string_view(text).substr(0, n));
  std::string s = "'";
  for (char ch : a) {
    s += ch;
    if (ch == '\'') s += '\'';
  }
  return s + "'";
}

std::string WT_IdList(const std::vector<DWORD>& ids, std::size_t start, std::size_t count) {
  std::string s;
  // The last slice may be shorter than count. A start at or past the end gives an empty string,
  // which is no valid IN list, so callers keep start below the size.
  const std::size_t end = std::min(ids.size(), start + count);
  for (std::size_t i = start; i < end; i++) {
    if (i > start) s += ',';
    s += std::to_string(ids[i]);
  }
  return s;
}

void WT_PARAMS::Text(const std::u16string& text, std::size_t n) {
  // An entry is added for an empty text too, since values match the markers by position and a
  // skipped one would shift those after it.
  T_DB_TBL_FIELD f{};
  if (!text.empty()) {
    // Written past SetTxt's 255-character cut: a 256-character comment is stored whole.
    const std::string a = Cp1251FromUtf16(std::u16string_view(text).substr(0, n));
    // Limits the bytes so that the terminating zero still fits into the field.
    const std::size_t len = std::min(a.size(), WT_PARAM_TEXT_MAX);
    f.Type = DB_TBL_FIELD_TYPE_TEXT;
    std::memcpy(f.Bytes.Txt, a.data(), len);
    f.Bytes.Txt[len] = 0;
  }
  Vals.push_back(f);
}

// ---- runners --------------------------------------------------------------------------

bool WT_Exec(const std::string& stmt) { return DB_Exe(stmt.c_str()); }

bool WT_Exec(const std::string& stmt, const WT_PARAMS& params) {
  return DB_Exe(stmt.c_str(), params.Vals.data(), int(params.Vals.size()));
}

bool WT_ExecBlob(const std::string& stmt, const std::string& bytes) {
  // The statement runs on its own attachment, yet it is refused while the layer itself is not
  // connected.
  if (!DB_IsConnected()) {
    LOG_MSSG("WT_ExecBlob. Нет соединения с базой данных");
    return false;
  }
  ISC_STATUS sv[WT_STATUS_WORDS];
  char dpb[256] = {};
  const short dpbLen = BuildDpb(dpb);
  isc_db_handle db = 0;
  const ISC_STATUS rc = isc_attach_database(sv, 0, DB_ConnectString, &db, dpbLen, dpb);
  // The parameters contain the password, so the buffer is cleared as soon as the attach call
  // returns, ahead of the result test and thus on both paths.
  std::memset(dpb, 0, sizeof dpb);
  if (rc) {
    LogFbErr("isc_attach_database", stmt, sv);
    return false;
  }
  const bool ok = RunWithBlob(&db, stmt, bytes);
  // The outcome was settled by the commit or rollback, so a failed detach does not change the
  // result.
  isc_detach_database(sv, &db);
  return ok;
}

bool WT_Select(const std::string& stmt, int columns, DB_READ_ROW_RAW fn) {
  return DB_Select(stmt.c_str(), columns, fn, nullptr);
}

// ---- column readers -------------------------------------------------------------------

bool WT_ColIsNull(const XSQLVAR& c) { return IsNullCol(c); }

std::int64_t WT_ColInt(const XSQLVAR& c) {
  if (IsNullCol(c) || !c.sqldata) return 0;
  // The nullable bit is masked out so that one case covers both forms of a type. The values are
  // copied with memcpy because sqldata is a plain byte pointer. A column's decimal scale is not
  // applied: the stored integer is returned.
  switch (c.sqltype & ~1) {
    case SQL_LONG: {
      std::int32_t v;
      std::memcpy(&v, c.sqldata, sizeof v);
      return v;
    }
    case SQL_SHORT: {
      std::int16_t v;
      std::memcpy(&v, c.sqldata, sizeof v);
      return v;
    }
    case SQL_INT64: {
      std::int64_t v;
      std::memcpy(&v, c.sqldata, sizeof v);
      return v;
    }
    default: return 0;
  }
}

std::string WT_ColText(const XSQLVAR& c) {
  if (IsNullCol(c) || !c.sqldata) return {};
  switch (c.sqltype & ~1) {
    case SQL_VARYING: {
      std::uint16_t len;
      std::memcpy(&len, c.sqldata, sizeof len);
      // A VARCHAR starts with a two-byte length followed by its bytes. The length is capped at the
      // declared column size, so the read stays inside the column's buffer.
      return std::string(c.sqldata + 2, std::min<std::size_t>(len, std::size_t(c.sqllen)));
    }
    case SQL_TEXT: {
      // CHAR values are padded with blanks to the full column size and carry no length of their
      // own, so blanks at the end of the original text are lost as well.
      std::size_t len = std::size_t(c.sqllen);
      while (len && c.sqldata[len - 1] == ' ') len--;
      return std::string(c.sqldata, len);
    }
    default: return {};
  }
}

std::u16string WT_ColWText(const XSQLVAR& c) { return Utf16FromCp1251(WT_ColText(c)); }

// ---- users ----------------------------------------------------------------------------

std::string WT_AuthorSql() { return WT_SqlId(CurrUserID); }

bool WT_Users_Load() {
  g_Users.clear();
  g_UsersLoaded = WT_Select("SELECT ID, LOGIN FROM SW_USERS", 2, OnUserRow);
  // Rows that arrived before the failure are dropped, so a partial list is never searched.
  if (!g_UsersLoaded) g_Users.clear();
  return g_UsersLoaded;
}

std::int32_t WT_CurrUserId() {
  const std::u16string login =
      Utf16FromCp1251(std::string_view(CurrUser.Login, strnlen(CurrUser.Login, sizeof CurrUser.Login)));
  // The match is on the login text, not on CurrUserID, which WT_AuthorSql uses. strnlen above
  // keeps the read inside the array when the login fills it without a terminating zero.
  const WT_USER* u = FindUser([&](const WT_USER& x) { return x.LOGIN == login; });
  return u ? u->ID : 0;
}

std::u16string WT_UserLogin(std::int32_t id) {
  if (!id) return {};
  // The pointer is used at once and the login copied out, before another load can refill the
  // cache.
  const WT_USER* u = FindUser([&](const WT_USER& x) { return x.ID == id; });
  return u ? u->LOGIN : std::u16string();
}
