// The working-time schedules of the client: the schedules list WT_SchedList (schema/wt) filled
// from table WT, its row buffer, the reading and writing of one schedule blob (the 250 bytes
// of W_SCHHEDULE, only through the schedule record's image), the link of every department of
// PG_Tree to its schedule element, a department's schedule in table PG, the working-time
// objects of a department read as numbers, and the notification Server gets of a schedule.
// The report page, the deviations pane and the schedule pages call these; GUI thread only,
// nothing is locked.
#pragma once

#include <cstdint>
#include <vector>

#include "prj/data/upload/pg_data.h"
#include "prj/funct/u_db.h"
#include "schema/wt/w_schhedule.h"

class cDlg_WT_PG_Schedule;

// The select's row buffer; its schedule part is where the schedule editor composes a new
// schedule before it is stored.
extern T_ELEM_WT eWT;

// Fills the list from WT when it is empty (rows, then each element's blob), then links
// every department with a schedule id to its element (a department whose id names no
// element is reported by the check "pE_PG->Data.pE_WT != NULL" and keeps none).
void LoadList_WT();
// One row of the select (ID, CREATED_BY, CREATED_T, NAME): a row without ID or NAME is
// skipped; else the row buffer takes ID and NAME (cut to 31 characters) and a copy of it,
// schedule part included, is added to the list keeping the id. `editor`, when not null (a
// cDlg_WT_PG_Schedule), also gets the element as its new selected row.
void ReadRow_WT(T_DB_TBL_FIELD* row, void* editor);
// The element's blob into its schedule.
bool LoadWT_Blob(T_ELEM_WT* pE);
// Blob functions; user: the W_SCHHEDULE. Get_WT reads one segment of at most 250 bytes
// (the end of the blob counts as read; a shorter segment is reported and taken as far as
// it goes); Write_WT_Data writes the 250-byte image as one segment.
bool Get_WT(isc_blob_handle* blob, void* user, std::int32_t userInt);
bool Write_WT_Data(isc_blob_handle* blob, void* user, std::int32_t userInt);
// The element of that schedule id in the list, or null.
T_ELEM_WT* WT_FindSched(DWORD id);

// PG row `ID` of the department: ID_WT_SCHEDULE set to the schedule's ID (attach) or 0
// (detach); on success the element's Id_WT and pE_WT follow. False on a database error.
bool PG_AttachWT(T_ELEM_PG* pE_PG, T_ELEM_WT* pE_WT);
bool PG_DetachWT(T_ELEM_PG* pE_PG);

// The working-time objects of a department as numbers. The stored text holds ids separated
// by commas; a text with anything else (it comes from the database) gives no objects, so it
// never reaches a statement. Empty items are skipped.
bool WT_ParseMrvObjs(const char* text, std::vector<DWORD>* ids);
std::vector<DWORD> WT_MrvObjs(const T_PG_DATA& d);
int WT_MrvObjsCount(const T_PG_DATA& d);

// MSSG_UPDATE_PG_WT_DATA to Server with the schedule's 250-byte image (none: no schedule
// data): 0 when Server replied, else the exchange result code.
int WT_SendUpdate(DWORD idWT, const W_SCHHEDULE* pSchedule, BYTE bNew, DWORD idPG);
