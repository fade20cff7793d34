// The person element (see elem_p.h).
#include "prj/gui/client/elem_p.h"

#include <cstring>

#include "platform/base/codepage.h"

// Turns fetched database rows into person elements and reads typed values back out of them.
// ReadPersoneRow clears an element and passes the row's columns to ReadColumn, which stores
// integers as 64-bit values and texts as bytes. U32Of and U64Of then read an integer whatever
// width it was stored at, and PersoneLineText joins the name texts that TxtOf has converted from
// Windows-1251.
T_ELEM_P ScratchPersone;

const char SQL_P_PHOTO[] = "CASE WHEN PHOTO IS NULL THEN 0 ELSE 1 END  P_PHOTO ";

T_ELEM_P::T_ELEM_P() {
  ZeroHead();
  Clear();
}

void T_ELEM_P::Clear() {
  std::memset(static_cast<void*>(&Data), 0, sizeof Data);
  P_Photo = 0;
  iLine = -1;
}

std::uint32_t U32Of(const T_DB_TBL_FIELD& f) {
  switch (f.Type) {
    case DB_TBL_FIELD_TYPE_64: return static_cast<std::uint32_t>(f.Bytes.Val_64);
    case DB_TBL_FIELD_TYPE_32: return static_cast<std::uint32_t>(f.Bytes.Val_32);
    case DB_TBL_FIELD_TYPE_16: return f.Bytes.Val_16;
    case DB_TBL_FIELD_TYPE_8: return f.Bytes.Val_8;
    default: return 0;
  }
}

std::uint64_t U64Of(const T_DB_TBL_FIELD& f) {
  // A narrower value goes through U32Of, so its upper 32 bits come out zero: a 32-bit -1 gives
  // 4294967295.
  return f.Type == DB_TBL_FIELD_TYPE_64 ? f.Bytes.Val_64 : U32Of(f);
}

std::int32_t ActiveOf(const T_ELEM_P& e) {
  const T_DB_TBL_FIELD& f = e.F(STAFF_ACTIVE);
  if (!IsSet(f) || IsTxt(f)) return 1;
  // Only the low 16 bits count, read as signed: 0xFFFF gives -1.
  return static_cast<std::int16_t>(U32Of(f) & 0xFFFF);
}

std::uint32_t CardOf(const T_ELEM_P& e) { return U32Of(e.F(STAFF_ID_CARD)); }

void SetCard(T_DB_TBL_FIELD& f, std::uint32_t card) { f.SetVal_32(static_cast<std::int32_t>(card)); }

std::u16string TxtOf(const T_DB_TBL_FIELD& f) {
  if (!IsTxt(f)) return {};
  // The length is bounded by the buffer size, so a text that fills it without a terminator is not
  // read past its end.
  return Utf16FromCp1251(std::string_view(f.Bytes.Txt, strnlen(f.Bytes.Txt, DB_TXT_SIZE)));
}

std::u16string PersoneLineText(const T_ELEM_P& e) {
  std::u16string s;
  if (IsTxt(e.F(STAFF_SURNAME))) s += TxtOf(e.F(STAFF_SURNAME));
  if (IsTxt(e.F(STAFF_NAME))) s += u" " + TxtOf(e.F(STAFF_NAME));
  if (IsTxt(e.F(STAFF_PATRONYMIC))) {
    // One byte of Windows-1251 is one character.
    const char first[2] = {e.F(STAFF_PATRONYMIC).Bytes.Txt[0], 0};
    s += u" " + Utf16FromCp1251(first) + u". ";
  }
  return s;
}

namespace {

std::int64_t IntOf(const XSQLVAR& v) {
  switch (v.sqltype & ~1) {
    case SQL_SHORT: return *reinterpret_cast<const ISC_SHORT*>(v.sqldata);
    case SQL_LONG: return *reinterpret_cast<const ISC_LONG*>(v.sqldata);
    default: return *reinterpret_cast<const ISC_INT64*>(v.sqldata);
  }
}

void ReadColumn(const XSQLVAR& v, T_DB_TBL_FIELD& f) {
  // A NULL leaves the field untouched, so the caller must hand in a cleared one.
  if ((v.sqltype & 1) && v.sqlind && *v.sqlind < 0) return;  // NULL
  if (!v.sqldata) return;
  switch (v.sqltype & ~1) {
    case SQL_VARYING: {
      const auto len = static_cast<std::size_t>(*reinterpret_cast<const unsigned short*>(v.sqldata));
      f.SetTxt(v.sqldata + sizeof(unsigned short), len);
      break;
    }
    case SQL_TEXT: {
      // The bytes are compared as unsigned because Cyrillic letters in Windows-1251 lie above 127;
      // as signed chars they would be negative and trimmed away.
      std::size_t len = static_cast<std::size_t>(v.sqllen);
      while (len > 0 && static_cast<unsigned char>(v.sqldata[len - 1]) <= 32) --len;
      f.SetTxt(v.sqldata, len);
      break;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: f.SetVal_64(static_cast<std::uint64_t>(IntOf(v))); break;
    default: break;  // dates, times, blobs, arrays: not kept
  }
}

}  // namespace

void ReadPersoneRow(const XSQLVAR* first, int numOfCols, T_ELEM_P* e) {
  e->Clear();
  if (!first) return;
  // The smaller count keeps the loop inside both the fetched row and the field array.
  const int n = numOfCols < NUM_OF_FIELDS_STAFF ? numOfCols : NUM_OF_FIELDS_STAFF;
  for (int i = 0; i < n; ++i) ReadColumn(first[i], e->F(i));
  if (numOfCols > NUM_OF_FIELDS_STAFF) {
    T_DB_TBL_FIELD photo{};
    ReadColumn(first[NUM_OF_FIELDS_STAFF], photo);
    e->P_Photo = U32Of(photo) != 0 ? 1 : 0;
  }
}
