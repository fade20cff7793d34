// The person-group tree's database side: LoadPG builds PG_Tree (prj/data/upload/pg_data.h)
// from table PG with each group's person count, its working-time objects (blob MRV_OBJS)
// and, where the access-object tree is loaded, its pass permissions (blob LST_PZ); SavePG
// and SavePG_PZ write permissions and working-time objects back. Server has its own load,
// LoadPG_Server. Both run on one thread at a time (Wardesk's GUI thread, Server's start-up
// and reloads under its own lock); the permissions point into AO_Tree, so the tree is
// reloaded after AO_Tree was.
//
// Blob LST_PZ, every value a 32-bit little-endian word written as one 4-byte segment
// (1 + 3·N segments):
//   0        N, the number of permissions
//   4+12k    iE of permission k (the access object's iE)
//   8+12k    EDT of permission k
//   12+12k   bits 0-15 MRV_Mark, bits 16-31 Flags
// Blob MRV_OBJS: L (32-bit little-endian, one 4-byte segment), then the L bytes of the text
// of MRV_Objs without terminator in segments of at most 65535 bytes; an empty list is L = 0.
// Readers take the blob as a byte stream (values may straddle segments); a NULL blob is
// empty, and a blob that ends before its values do fails the read.
#pragma once

#include <cstdint>
#include "platform/base/wintypes.h"
#include "prj/data/upload/pg_data.h"
#include "prj/funct/u_db.h"

constexpr DWORD PG_AO_EDT = 1008;         // EDT of a permission made by the permission editor
constexpr LONG PG_AO_MRV_MARK = 2;        // MRV_Mark of an object that counts for working time
constexpr int PG_SEG_MAX = 65535;         // the longest segment a text blob is written in
constexpr int PG_LST_PZ_REC_WORDS = 3;    // words per permission in LST_PZ

// Whether Server runs on this computer (its address is a loopback address or one of this
// computer's), set by the client when it connects to Server. Until the client shell's
// connection module exists this is the program's one definition; it takes it over.
extern bool ServerIsLocal;

// Wardesk: empties PG_Tree and reads every row of PG into it, then per group its person
// count, MRV_OBJS and, when Server runs here and a user is logged in, LST_PZ. False at the
// first failing step (the groups after it keep zero counts and empty lists).
bool LoadPG();
// Server: the same tree, then LST_PZ of every group; no person counts, no MRV_OBJS.
bool LoadPG_Server();
// Server: the one group of that ID read from PG with its LST_PZ and added to the tree (under
// its parent, or as a root when the tree lacks it); the element already there when the tree
// has the group; null when the row cannot be read.
T_ELEM_PG* LoadOnePG_Server(DWORD id);

// The row function of the PG select (8 columns of arr_FieldNames_PG): one group. The
// groups are put into the tree once every row is read, so that a child fetched before its
// parent still goes under it.
void GetRowData_PG(XSQLVAR* first);
// The row function of the person count: cnt_P of the group `user`.
void OnRow_PersoneeCount(T_DB_TBL_FIELD* row, void* user);

// Blob functions (user: the group).
bool ReadPG_PZ_Data(isc_blob_handle* blob, void* user, std::int32_t userInt);
bool ReadPG_MRV_Data(isc_blob_handle* blob, void* user, std::int32_t userInt);
bool WritePG_PZ_Data(isc_blob_handle* blob, void* user, std::int32_t userInt);
bool WritePG_MRV_Data(isc_blob_handle* blob, void* user, std::int32_t userInt);

// Every group's CNT_PZ, LST_PZ and MRV_OBJS; a failure does not stop the others. True when
// all were written.
bool SavePG();
// CNT_PZ (= the number of permissions) and LST_PZ of one group.
bool SavePG_PZ(T_ELEM_PG* pE_PG);
// MRV_Objs from the permissions marked for working time ("3,17"), in list order; ids that
// would not fit the text are left out (logged).
void MakeMRV_Objs(T_ELEM_PG* pE_PG);

// Never installed as a list's callback; kept with the tree's other callbacks.
void OnDelE_PG_AO(LIST_ELEM* pE);

// The blob value steps of the blob functions; each failure is logged with the status lines
// of the database error report. GET_DATA_T reads one 32-bit value, GET_DATA a block of `len`
// bytes (`pGot`: the bytes that came); both false when the blob ends first.
bool GET_DATA_T(isc_blob_handle* blob, DWORD* pVal);
bool GET_DATA(isc_blob_handle* blob, void* pData, DWORD len, DWORD* pGot);
// PUT_DATA_T writes one value as one 4-byte segment, PUT_DATA a block in segments of at
// most PG_SEG_MAX bytes; `op` names the calling blob function in the failure report.
bool PUT_DATA_T(isc_blob_handle* blob, DWORD val, const char* op);
bool PUT_DATA(isc_blob_handle* blob, const void* pData, DWORD len, const char* op);
