// The person search of the personnel bar: by card number (all digits) or by the beginning of
// the surname, the hits in a popup list under the bar's search edit; choosing a hit opens the
// person's department on the departments and persons page and selects the person there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prj/funct/list.h"
#include "prj/funct/u_db.h"
#include "prj/gui/client/pick_listbox.h"

constexpr int FIND_P_TXT_LEN = 132;   // UTF-16 units of the name and department texts
constexpr int FIND_P_RUN_MAX = 262;   // the longest measuring run of "W"

struct T_ELEM_FIND_P : T_ELEM_HEAD {
  DWORD ID_P;
  DWORD ID_PG;
  WCHAR FIO[FIND_P_TXT_LEN];  // " " and the full name
  WCHAR PG[FIND_P_TXT_LEN];

  T_ELEM_FIND_P();
};

extern C_LIST ListFindPersone;
extern cPickListBox AdjLB_FindPersone;
extern int FindP_NameW, FindP_PG_W;  // the longest texts of the current hits (characters)

// What a search text asks for: a card number, or a surname beginning (possibly empty).
struct FIND_P_QUERY {
  bool byCard = false;
  std::uint32_t card = 0;    // the parsed number (a number above 2^32 - 1 finds nothing)
  bool cardValid = true;
  std::string surname;       // Windows-1251, cut at the first blank
  std::string capital;       // the same with a capital first letter; empty when no such form
};
// Analyses the text; a lower-case first letter is made capital in `text` as well.
FIND_P_QUERY ParseFindText(char* text, int len);
// The statement and its bound values for the query on a person table.
std::string FindStatement(const char* tbl, const FIND_P_QUERY& q, std::vector<T_DB_TBL_FIELD>* params);
// A popup line: the name padded to `nameW` characters, " | ", the department.
std::u16string FindLine(const T_ELEM_FIND_P& hit, int nameW);

void FindPersone(char* text, int len, int x, int y);
void GetRowData_FindPersone(T_DB_TBL_FIELD* row, void* user);
void OnFindPersoneSel(void* pItemData);
// The hits forgotten and the popup destroyed (the page's window goes).
void ClearFindPersone();
