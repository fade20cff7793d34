// Database layer: the process's one attachment to the system's Firebird database and its
// operations (attach, run a statement, insert/update/delete by ID, select rows through a
// row function, read and write blobs), over the client library's classic API. Used by
// every database user of Wardesk and Server; the schema engine has its own connection.
//
// Every operation runs in a transaction of its own that it starts and always commits, and
// writes each failed client-library call to the log as one database error report.
//
// Threads: the layer's state (attachment, status vector, statement and row buffers) is
// process-wide, so every operation holds one process-wide lock for its whole run; callers on
// several threads (Server's workers) need no lock of their own. A row or blob function runs
// inside the operation and must not call the layer again (such a call is refused and logged).
//
// Texts: statement texts, names and text values are 8-bit Windows-1251 bytes; the attachment
// names no character set, so the bytes reach the columns unchanged. Convert UTF-16 with
// T_DB_TBL_FIELD::SetWTxt or platform/base/codepage.h first.
//
// Outside text (anything a user typed or a file or peer gave) never goes into a statement
// text: pass it as a bound parameter (the "?" forms of DB_Exe and DB_Select). DB_Insert and
// DB_Update bind every value they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ibase.h>
#include "platform/base/wintypes.h"

// ---- Column values -----------------------------------------------------------------------

enum DB_TBL_FIELD_TYPE : std::uint32_t {
  DB_TBL_FIELD_TYPE_UNDEFINED = 0,  // no value: left out of INSERT/UPDATE; NULL after a select
  DB_TBL_FIELD_TYPE_TEXT = 1,       // Txt
  DB_TBL_FIELD_TYPE_8 = 2,          // Val_8 (a CHAR(1) digit column reads as its digit)
  DB_TBL_FIELD_TYPE_64 = 3,         // Val_64 (time stamps; every INTEGER read by a select)
  DB_TBL_FIELD_TYPE_32 = 4,         // Val_32 (IDs written; SMALLINT read by a select)
  DB_TBL_FIELD_TYPE_16 = 5,         // Val_16 (kind and flag columns)
};

constexpr int DB_TXT_SIZE = 264;     // the value part: text, terminator included
constexpr int DB_TXT_MAX_SRC = 255;  // characters kept by SetTxt
// A buffer of this size holds any ToSql literal (255 quotes doubled, two quotes, NUL).
constexpr int DB_SQL_LITERAL_SIZE = 2 * DB_TXT_MAX_SRC + 3;

// One column value (272 bytes, in memory only). Txt holds the text as it is: ToSql doubles
// its quotes when it writes a literal, and the statement builders bind it as a parameter.
struct T_DB_TBL_FIELD {
  DB_TBL_FIELD_TYPE Type;
  union {
    char Txt[DB_TXT_SIZE];
    std::uint8_t Val_8;
    std::uint16_t Val_16;
    std::int32_t Val_32;
    std::uint64_t Val_64;
  } Bytes;

  void SetVal_64(std::uint64_t v) { Type = DB_TBL_FIELD_TYPE_64; Bytes.Val_64 = v; }
  void SetVal_32(std::int32_t v) { Type = DB_TBL_FIELD_TYPE_32; Bytes.Val_32 = v; }
  void SetVal_16(std::uint16_t v) { Type = DB_TBL_FIELD_TYPE_16; Bytes.Val_16 = v; }
  // Type 1 with the first 255 characters of the text (a null text gives an empty one).
  bool SetTxt(const char* src);
  // The same for exactly `len` bytes (a column value that is not terminated).
  bool SetTxt(const char* src, std::size_t len);
  // UTF-16 text converted to Windows-1251 (at most 255 bytes), then as SetTxt.
  bool SetWTxt(const WCHAR* src);
  // A value handed over only when it changed: the text (as SetTxt) and true when it differs
  // byte-wise from `stored` (null reads as ""); otherwise type 0 and false.
  bool SetTxtIfChanged(const char* src, const char* stored);
  // The SQL literal: '...' with quotes doubled, or the number, or "-" for no value.
  // Returns the characters written (the literal is cut to fit `cap`, always terminated).
  int ToSql(char* out, std::size_t cap) const;
  // The text as it is for type 1, else as ToSql.
  int ToTxt(char* out, std::size_t cap) const;
  // The display text in UTF-16; `cap` in characters. Type 3 with value 0 gives "".
  int ToWTxt(WCHAR* out, int cap) const;
  // An integer value as 32 bits unsigned, whatever width the select read it with (INTEGER
  // columns arrive as type 3); 0 for no value or a text.
  std::uint32_t ToU32() const;
};
static_assert(sizeof(T_DB_TBL_FIELD) == 272, "T_DB_TBL_FIELD is 272 bytes");
static_assert(offsetof(T_DB_TBL_FIELD, Bytes) == 8, "value part at 8");

// ---- Column-name tables of the base tables ------------------------------------------------

constexpr int DB_NAME_SIZE = 32;
using T_DB_FIELD_NAME = char[DB_NAME_SIZE];

constexpr int NUM_OF_FIELDS_STAFF = 28;
constexpr int NUM_OF_FIELDS_STAFF_CARDS = 5;
constexpr int NUM_OF_FIELDS_PG = 8;
constexpr int NUM_OF_FIELDS_CARDS = 10;
constexpr int NUM_OF_FIELDS_SW_USERS = 6;
constexpr int NUM_OF_FIELDS_WT = 4;
constexpr int NUM_OF_FIELDS_HW_EVNTS = 13;

enum STAFF_FIELD : int {
  STAFF_ID, STAFF_CREATED_BY, STAFF_CREATED_T, STAFF_ID_GROUP, STAFF_ID_GROUP_MRV,
  STAFF_ID_WT_SCHEDULE, STAFF_CARD_ASSIGN_BY, STAFF_CARD_ASSIGN_T, STAFF_SURNAME, STAFF_NAME,
  STAFF_PATRONYMIC, STAFF_ID_CARD, STAFF_ID_FP, STAFF_INT_NUM, STAFF_BIRTHDATE, STAFF_DOC_SER,
  STAFF_DOC_NUM, STAFF_DOC_COUNTRY, STAFF_DOC_ISSUE_BY, STAFF_DOC_ISSUE_DATE, STAFF_ADDR_COUNTRY,
  STAFF_ADDR_REGION, STAFF_ADDR_AREA, STAFF_ADDR_CITY, STAFF_ADDR_STREET, STAFF_ADDR_HOUSE_FLAT,
  STAFF_PHONE, STAFF_ACTIVE,
};
static_assert(STAFF_ACTIVE == NUM_OF_FIELDS_STAFF - 1);

extern const T_DB_FIELD_NAME arr_FieldNames_STAFF[NUM_OF_FIELDS_STAFF];  // also VISITORS
extern const T_DB_FIELD_NAME arr_FieldNames_STAFF_CARDS[NUM_OF_FIELDS_STAFF_CARDS];
extern const T_DB_FIELD_NAME arr_FieldNames_PG[NUM_OF_FIELDS_PG];
extern const T_DB_FIELD_NAME arr_FieldNames_CARDS[NUM_OF_FIELDS_CARDS];  // FIO: joined only
extern const T_DB_FIELD_NAME arr_FieldNames_SW_USERS[NUM_OF_FIELDS_SW_USERS];
extern const T_DB_FIELD_NAME arr_FieldNames_WT[NUM_OF_FIELDS_WT];
// Two identical copies: the event views, and the journal's select with the DEV_INFO join.
extern const T_DB_FIELD_NAME arr_FieldNames_HW_EVNTS[NUM_OF_FIELDS_HW_EVNTS];
extern const T_DB_FIELD_NAME arr_FieldNames_HW_EVNTS_J[NUM_OF_FIELDS_HW_EVNTS];
// The person table by list mode: 0 none, 1 "STAFF", 2 "VISITORS".
extern const T_DB_FIELD_NAME TblNames_P[3];

// Row value arrays the dialogs fill and read, one element per column of the table above.
extern T_DB_TBL_FIELD arr_Fields_STAFF[NUM_OF_FIELDS_STAFF];
extern T_DB_TBL_FIELD arr_Fields_PG[NUM_OF_FIELDS_PG];
extern T_DB_TBL_FIELD arr_Fields_CARDS[NUM_OF_FIELDS_CARDS];
extern T_DB_TBL_FIELD arr_Fields_SW_USERS[NUM_OF_FIELDS_SW_USERS];
extern T_DB_TBL_FIELD arr_Fields_WT[NUM_OF_FIELDS_WT];

// ---- Connection ---------------------------------------------------------------------------

constexpr int DB_CONNECT_STRING_SIZE = 292;
// What DB_Connect attaches: "host/port:path" for the service, or a file path for the
// embedded engine. Firebird needs the native path ('/'); the caller fills it.
extern char DB_ConnectString[DB_CONNECT_STRING_SIZE];

// The installation's SYSDBA password setting, relative to the work folder. One line, the
// file readable only by the system's user; written by scripts/firebird/fb-root.
constexpr const char* DB_PASSWORD_FILE = "Data\\DB\\SYSDBA.password";
constexpr int DB_PASSWORD_MAX = 245;  // what the 256-byte parameter block leaves for it

// Sets the password DB_Connect sends; false (and nothing set) when longer than
// DB_PASSWORD_MAX. The password is never logged. Each password set also gives the
// workstation link its key (LinkSetPassword).
bool DB_SetPassword(const char* password);
// Reads the password from the first line of the file (path with '\' or '/'); false when the
// file cannot be read, is empty or the password is too long.
bool DB_LoadPassword(const char* path);
// The password set, for the schema engine and the database tools ("" when none).
const char* DB_Password();

// Points the embedded engine of this process at the engine root (the work folder's
// Firebird_5_0): FIREBIRD and FIREBIRD_LOCK, before the first attach. An attach by file path
// then shares the database with the service of that root.
void DB_SetEngineRoot(const char* rootPath);

// The message box DB_Connect shows when the disk is full (kind 1 = error); installed by the
// toolkit (MsgBox). Without one the report stays in the log only.
using DB_MSG_BOX_FN = void (*)(int kind, const WCHAR* caption, const WCHAR* text,
                               const WCHAR* hint);
void DB_SetMsgBox(DB_MSG_BOX_FN fn);

bool DB_Connect();
void DB_Disconnect();
bool DB_IsConnected();

// ---- Error report -------------------------------------------------------------------------

// A program's own forms of the database error report (both run with the log lock held):
// Failure for a failed client call of an operation (`quoted`: the system's form writes the
// call in quotation marks), ConnectFailure for a failed attach. Each writes its lines and
// the status lines (DB_LogStatusLines). Null forms, or no call, keep the system's form.
struct DB_REPORT_FORMS {
  void (*Failure)(const char* op, const char* call, bool quoted, const char* stmt,
                  const ISC_STATUS* status);
  void (*ConnectFailure)(const char* dbName, const ISC_STATUS* status);
};
void DB_SetReportForms(const DB_REPORT_FORMS* forms);

// The status lines of the database error report for a client-library status vector of
// ISC_STATUS_LENGTH words: one line per word pair until a pair starts with 0, each with the
// engine's text for the vector from that pair on. For the blob steps of the layer's users,
// which pass status vectors of their own; the caller holds the log lock (LogLocker).
void DB_LogStatusLines(const ISC_STATUS* status);

// ---- Statements ---------------------------------------------------------------------------

// One statement without result rows.
bool DB_Exe(const char* stmt);
// The same with values bound to its "?" markers in order (type 0 binds NULL).
bool DB_Exe(const char* stmt, const T_DB_TBL_FIELD* params, int numOfParams);

// One statement of DB_ExeTr: its text and the values bound to its "?" markers, in order.
struct DB_STMT {
  const char* stmt;
  const T_DB_TBL_FIELD* params;  // null with numOfParams 0
  int numOfParams;
};
// The statements in order in ONE transaction: committed only when every one succeeded;
// at the first failure (logged) the transaction is rolled back and nothing is changed.
bool DB_ExeTr(const DB_STMT* stmts, int numOfStmts);

// "DELETE FROM tbl  WHERE (ID=id)"; with `withChildren` also the rows whose ID_PARENT is id,
// in the same statement.
bool DB_Del(const char* tbl, std::int32_t id, bool withChildren = false);

// Inserts the typed values (type 0 leaves the column out), every value bound as a
// parameter. Returns the new row's ID; 0 on failure; -1 when a unique key refused the row.
std::int32_t DB_Insert(const char* tbl, const T_DB_FIELD_NAME* names, int numOfFields,
                       const T_DB_TBL_FIELD* vals);
// The same without asking for the ID (tables without one, and the event views). Its
// statement is prepared once per text and kept while the attachment lasts, so a row is one
// execute and one commit in its own transaction; true once the commit went through.
bool DB_Insert_0(const char* tbl, const T_DB_FIELD_NAME* names, int numOfFields,
                 const T_DB_TBL_FIELD* vals);
// Sets the typed values in the row with that ID, every value bound as a parameter.
bool DB_Update(const char* tbl, const T_DB_FIELD_NAME* names, int numOfFields,
               const T_DB_TBL_FIELD* vals, std::int32_t id);
// "UPDATE tbl   SET set WHERE where [returning retCol;]" with clauses built from numbers.
// With a return column: its value in the updated row, -1 when no row was updated (or the
// value is NULL); without: 0. -1 on failure.
std::int32_t DB_Update(const char* tbl, const char* set, const char* where, const char* retCol);

// ---- Selects ------------------------------------------------------------------------------

constexpr int DB_MAX_COLUMNS = 30;  // room in every select's descriptor
constexpr int DB_MAX_PARAMS = 64;   // bound values of one statement
constexpr int DB_AREA_SIZE = 4096;  // row and result areas

// Row functions: the described columns (Firebird's XSQLVAR, in column order from `first`),
// or the converted values (valid only during the call) with the caller's pointer.
using DB_READ_ROW_RAW = void (*)(XSQLVAR* first);
using DB_READ_ROW = void (*)(T_DB_TBL_FIELD* first, void* user);

// Each form returns true when the statement ran and every row was fetched; rows delivered
// before a failed fetch stay delivered, but the result is false.
bool DB_Select(const char* stmt, int numOfFields, DB_READ_ROW_RAW fReadRow, std::int32_t* rowCnt);
bool DB_Select(const char* stmt, int numOfFields, DB_READ_ROW fReadRow, void* user);
bool DB_Select(const char* tbl, const T_DB_FIELD_NAME* names, int numOfFields, const char* tail,
               DB_READ_ROW_RAW fReadRow, const char* extraSel, int numOfJoinedFields,
               const char* join);
bool DB_Select(const char* tbl, const T_DB_FIELD_NAME* names, int numOfFields, const char* tail,
               DB_READ_ROW fReadRow, void* user, T_DB_TBL_FIELD* vals);
// Statement forms with values bound to the statement's "?" markers.
bool DB_Select(const char* stmt, int numOfFields, DB_READ_ROW_RAW fReadRow, std::int32_t* rowCnt,
               const T_DB_TBL_FIELD* params, int numOfParams);
bool DB_Select(const char* stmt, int numOfFields, DB_READ_ROW fReadRow, void* user,
               const T_DB_TBL_FIELD* params, int numOfParams);

// One described column of a fetched row as the converted forms give it: INTEGER and BIGINT
// as type 3, SMALLINT as type 4, a CHAR(1) as its digit (type 2), other texts as they are;
// NULL and other types leave `f` unchanged. For raw row functions that convert themselves.
void DB_ColumnValue(const XSQLVAR& v, T_DB_TBL_FIELD& f);

// ---- Blobs --------------------------------------------------------------------------------

// Reads (isc_get_segment) or writes (isc_put_segment) the open blob; false = failure.
using DB_BLOB_FN = bool (*)(isc_blob_handle* blob, void* user, std::int32_t userInt);

// Calls fReadBlob for the blob of the row with that ID (0 = of every row, in fetch order).
// A NULL blob is empty: the function is not called for it.
bool DB_ReadBlob(const char* tbl, const char* col, std::int32_t id, DB_BLOB_FN fReadBlob,
                 void* user, std::int32_t userInt);
// Creates a blob, lets fWriteBlob fill it and stores it into the column of the row with
// that ID (0 = of every row). A failing fWriteBlob leaves the row unchanged.
bool DB_WritedBlob(const char* tbl, const char* col, std::int32_t id, DB_BLOB_FN fWriteBlob,
                   void* user, std::int32_t userInt);

// One row of DB_WriteRowBlobs: its ID, the values of the statement run for it, and the
// pointer its blob function gets.
struct DB_ROW_BLOB {
  std::int32_t id;                // the row; 0 (every row) is refused
  const T_DB_TBL_FIELD* params;   // bound to the statement's "?" markers, in order
  int numOfParams;
  void* user;                     // for fWriteBlob
};
// For every row in order, in ONE transaction: `stmt` (when given) with the row's values,
// then a new blob filled by fWriteBlob stored into the column of that row; after the rows
// `lastStmt` (when given), which lets the database itself tell later that the rows are in.
// Committed only when every step succeeded; otherwise rolled back, so that no row is changed.
bool DB_WriteRowBlobs(const char* tbl, const char* col, const char* stmt, const DB_ROW_BLOB* rows,
                      int numOfRows, DB_BLOB_FN fWriteBlob, const char* lastStmt = nullptr);
