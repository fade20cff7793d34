// The person element of the personnel pages: one row of STAFF (or VISITORS, the same 28
// columns) as the departments and persons page lists it, the person editor shows it and the
// search, the import and the working-time pages use it; the editor's row of values to write
// (ScratchPersone); and the texts and values read from such a row.
//
// Card numbers are unsigned 32-bit values while ID_CARD is a signed INTEGER: a row holds the
// column's value sign-extended (a select delivers every integer that way), CardOf gives the
// unsigned number back and SetCard stores the signed image the column takes.
#pragma once

#include <cstdint>
#include <string>

#include "prj/funct/list.h"
#include "prj/funct/u_db.h"

// The person kinds: the index of the table name in TblNames_P.
enum : std::int32_t { PERSONE_KIND_NONE = 0, PERSONE_KIND_STAFF = 1, PERSONE_KIND_VISITOR = 2 };

struct T_PERSONE_DATA {
  T_DB_TBL_FIELD arr_Fields_STAFF[NUM_OF_FIELDS_STAFF];
};

struct T_ELEM_P : T_ELEM_HEAD {
  T_PERSONE_DATA Data;
  BYTE P_Photo;        // the row has a PHOTO
  std::int32_t iLine;  // the element's line in the persons list; -1 when it has none

  T_ELEM_P();
  // Every value cleared (type 0, empty text) and iLine -1; the head stays.
  void Clear();
  T_DB_TBL_FIELD& F(int i) { return Data.arr_Fields_STAFF[i]; }
  const T_DB_TBL_FIELD& F(int i) const { return Data.arr_Fields_STAFF[i]; }
};

// The editor's row of values to write.
extern T_ELEM_P ScratchPersone;

// The extra select expression of a person row (its 29th value).
extern const char SQL_P_PHOTO[];

// Whether a value is set (not NULL / not left out).
inline bool IsSet(const T_DB_TBL_FIELD& f) { return f.Type != DB_TBL_FIELD_TYPE_UNDEFINED; }
inline bool IsTxt(const T_DB_TBL_FIELD& f) { return f.Type == DB_TBL_FIELD_TYPE_TEXT; }
// The low 32 bits of an integer value (0 for none and for a text).
std::uint32_t U32Of(const T_DB_TBL_FIELD& f);
std::uint64_t U64Of(const T_DB_TBL_FIELD& f);
// The 16-bit value of ACTIVE (1 when the column is NULL: the table's default).
std::int32_t ActiveOf(const T_ELEM_P& e);
std::uint32_t CardOf(const T_ELEM_P& e);
// ID_CARD := the card's signed 32-bit image.
void SetCard(T_DB_TBL_FIELD& f, std::uint32_t card);
// A value's text in UTF-16 ("" unless it is a text).
std::u16string TxtOf(const T_DB_TBL_FIELD& f);

// The persons list line: the surname, then " " and the first name, then " ", the
// patronymic's first character, ". " (each part only when it is a text).
std::u16string PersoneLineText(const T_ELEM_P& e);

// One fetched person row into the element: texts as they are (fixed-length texts without
// their trailing blanks and control characters), integers sign-extended to 64 bits, other
// types left unset; P_Photo from the 29th column when there is one.
void ReadPersoneRow(const XSQLVAR* first, int numOfCols, T_ELEM_P* e);
