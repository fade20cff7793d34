// The CSV field writer of the reports: the events journal's export and the working-time
// reports, the deviation list and the calendar write their semicolon-separated files with
// it. Fields are Windows-1251 on disk, as the spreadsheets of the system's users read them.
// No toolkit and no Qt: library vst_csv, linked by every module that writes a report.
//
// A field is trimmed of blanks (U+0020 only) at both ends, quoted when it holds a double
// quote, a semicolon, CR or LF (inner quotes doubled), and cut once its output reaches
// CSV_FIELD_MAX characters; characters that Windows-1251 lacks are written as '?'.
#pragma once

#include <cstdio>
#include "platform/base/wintypes.h"

// Output characters of one field, its opening quote included; a doubled quote that starts
// below it may end one character beyond.
constexpr int CSV_FIELD_MAX = 1016;

// Writes the field (null: empty) followed by the suffix (null: none). False when the file
// refused the bytes.
bool CSV_WriteField(FILE* f, const WCHAR* text, const WCHAR* suffix);
// Writes `len` units of the text (-1: up to its terminator) converted to Windows-1251, as
// they are, whatever their length. False when the file refused the bytes.
bool CSV_WriteStr(FILE* f, const WCHAR* text, int len);
