// The schema engine's own Firebird connection: attach, one transaction at a time, immediate
// statements (refused when they change the schema while the data-only flag is set), one
// integer or a stream of texts from a one-column SELECT, and catalogue existence tests.
// Used by the schema engine and the migrations only; nothing here logs: every failure is a
// false result and a readable text in FB_CONN::ErrTxt.
//
// Statement texts are 8-bit Windows-1251 texts, sent as they are (the attachment names no
// character set), always in SQL dialect 3. Own error texts are UTF-8; the engine's messages
// come as the client library gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ibase.h>

constexpr int FB_STATUS_WORDS = 20;
constexpr int FB_ERR_SIZE = 1024;
constexpr int FB_TEXT_COLUMN_MAX = 4096;  // widest column Fb_ForEachText streams

// One connection with at most one open transaction; owned by its caller.
struct FB_CONN {
  isc_db_handle Db;                   // 0 = not attached
  isc_tr_handle Tr;                   // 0 = no open transaction
  ISC_STATUS Status[FB_STATUS_WORDS];
  char ErrTxt[FB_ERR_SIZE];           // the last failure's text
  bool DataOnly;                      // refuse statements that change the schema
};

// Row function of Fb_ForEachText: the row's text (not terminated; NULL gives length 0).
using FB_TEXT_FN = void (*)(const char* text, int len, void* user);

// Zeroes the record and attaches (connection string or file path). A user name and password
// that do not fit the parameter block are refused.
bool Fb_Attach(FB_CONN* c, const char* database, const char* user, const char* password);
// Rolls back an open transaction and detaches; harmless after a failed attach.
void Fb_Detach(FB_CONN* c);
// Starts a transaction with the server's defaults (an open one is rolled back first).
bool Fb_Start(FB_CONN* c);
// Commits the open transaction (true when there is none). A failed commit keeps it open.
bool Fb_Commit(FB_CONN* c);
void Fb_Rollback(FB_CONN* c);
// Executes one statement in the open transaction (data-only mode: Fb_ExecDataOnly).
bool Fb_Exec(FB_CONN* c, const char* stmt);
// Prepares, asks the statement type, refuses DDL, executes anything else.
bool Fb_ExecDataOnly(FB_CONN* c, const char* stmt);
// The statement type (isc_info_sql_stmt_*) of a prepared statement.
bool Fb_StmtType(FB_CONN* c, isc_stmt_handle* stmt, std::int32_t* type);
// The first row's value of a one-column SELECT; 0 for no row or NULL.
bool Fb_ReadInt(FB_CONN* c, const char* select, std::int32_t* value);
// Calls `fn` with every row's text of a one-column SELECT (column at most 4096 bytes).
bool Fb_ForEachText(FB_CONN* c, const char* select, FB_TEXT_FN fn, void* user);
// Whether a relation (table or view) of that upper-case name exists.
bool Fb_TableExists(FB_CONN* c, const char* table, bool* exists);
bool Fb_ColumnExists(FB_CONN* c, const char* table, const char* column, bool* exists);
// Fills ErrTxt from the status vector: "<call>: " and each message ended by ". ".
void Fb_SetErr(FB_CONN* c, const char* call);
// Sets ErrTxt to a formatted text of the caller's own (the MSVC printf dialect).
void Fb_SetErrTxt(FB_CONN* c, const char* fmt, ...);
