// The permission model of the department tree that several pages share: creating a
// department (AddPG, DB_AddPG), removing an access object from the permission lists
// (DelAOfromPG, DelAOfromAllPG), the tick rules of the permission editor's two trees
// (CanSelect_PG, CanSelect_AO) with its selection counters, and the configuration check
// before an activation (PZ_CheckCnfg).
//
// Every operation keeps three rules: a department permits an access object at most once;
// its cnt_AO is the number of its permissions; an object's cnt_PG is the number of
// permissions of all departments that name it (never below 0). GUI thread only.
#pragma once

#include <cstdint>

#include "prj/data/upload/pg_data.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/extree.h"

// Department kinds of PG.TYPE the model knows.
enum : LONG { PG_TYPE_VISITORS = 1, PG_TYPE_PZ = 2, PG_TYPE_PAGE = 3, PG_TYPE_NOT_PG = 1000 };
// The kind of a permission element.
constexpr DWORD EDT_PG_AO = 1008;

// The permission editor's state: the initialised editor page, its departments tree and its
// mode byte (1 permissions, 0 pass-zone fine tuning); the ticked departments (0 or 1) and
// ticked zone items of that tree. The editor sets them; the counters are 0 without it.
extern cDlg_Form* pDlg_PZ;
extern cExTree* pTreePG_PZ;
extern BYTE* pMode_PZ;
extern int cnt_SelPG;
extern int cnt_SelPZ;

// A new department `name` (kind 2 or 3) under the department of `parent` (0: a root), with
// a copy of the parent's permissions when `copy`, Server told when `notify`. Returns 0, 15
// (under the visitors group), 18 (a sibling has the name), 6 (not stored or no tree item),
// 14 (the permission list not stored), or the result of Send_UPDATE_PG_DATA.
int AddPG(cExTree* tree, const WCHAR* name, HTREEITEM parent, LONG kind, bool copy, bool notify);
// The row of PG: the new ID, or 0 after a message box.
DWORD DB_AddPG(const WCHAR* name, DWORD idParent, LONG kind, std::int32_t createdBy);

void DelAOfromPG(T_ELEM_AO* pAO, T_ELEM_PG* pPG);
void DelAOfromAllPG(T_ELEM_AO* pAO);
// Removes every permission of the department, keeping the objects' counts.
void DelAllAOfromPG(T_ELEM_PG* pPG);

// The can-select functions of the editor's trees (called before the tick changes).
bool CanSelect_PG(LIST_ELEM* pE);
bool CanSelect_AO(LIST_ELEM* pE);

// True when the configuration may be activated; else a message box named the fault.
bool PZ_CheckCnfg();
