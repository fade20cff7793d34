// The person-list file of the departments page, without windows: the source file's text
// (Windows-1251 bytes, or UTF-8 taken over into Windows-1251), its lines, the fields of a
// line and the records of the error report err.txt.
//
// A line: surname; first name; patronymic; card; personnel number. ";" and TAB between
// fields are field boundaries, other characters up to code 32 between fields are skipped
// (so leading blanks drop), a field ends at ";" or the line's end and keeps its first 30
// bytes; a sixth field ends the line. A line whose first field is not empty and which holds
// "Фамилия" is the header. The card field must be digits only and fit 32 bits unsigned.
//
// Every line that does not give a person gets its record, except a header line; every
// record of a line with content counts as an error (a line of blanks is recorded, but
// loses nothing).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int IMPORT_FIELD_MAX = 30;   // bytes kept of a field
constexpr int IMPORT_FIELDS = 5;       // fields read of a line
constexpr int IMPORT_LINE_MAX = 999;   // bytes of a usable line, its line end not counted

enum IMPORT_FIELD : int { IMP_SURNAME = 0, IMP_NAME, IMP_PATRONYMIC, IMP_CARD, IMP_INT_NUM };

// What a line gives.
enum IMPORT_LINE_KIND : int {
  IMP_LINE_PERSONE = 0,  // a person (perhaps with a refused card: CardBad)
  IMP_LINE_HEADER,       // the header line: nothing, no record
  IMP_LINE_SHORT,        // fewer than two field boundaries: "Недостаточно данных"
  IMP_LINE_NO_SURNAME,   // "Нет фамилии"
  IMP_LINE_NO_NAME,      // "Нет имени"
  IMP_LINE_TOO_LONG,     // longer than IMPORT_LINE_MAX bytes
  IMP_LINE_BAD_CHAR,     // a UTF-8 line with a character Windows-1251 lacks
};

struct T_IMPORT_LINE {
  IMPORT_LINE_KIND Kind = IMP_LINE_SHORT;
  std::string Field[IMPORT_FIELDS];  // Windows-1251 bytes, each at most IMPORT_FIELD_MAX
  int Bounds = 0;                    // field boundaries passed (the field index at the end)
  bool CardBad = false;              // the card field is not a 32-bit unsigned number
  std::uint32_t Card = 0;            // the card when the field is good (0: none given)
  bool Blank = false;                // nothing but blanks and control characters
};

// One line of the source (Windows-1251 bytes, without its line end).
T_IMPORT_LINE ParseImportLine(std::string_view line);

// The lines of a source file: its bytes as Windows-1251 lines (line ends CR LF, LF or CR;
// the last line may have none). A file that begins with the UTF-8 mark, or that is valid
// UTF-8 with a byte above 127, is UTF-8: each line is converted, and a line holding a
// character Windows-1251 lacks keeps '?' in its place and is marked.
struct T_IMPORT_SRC_LINE {
  std::string Text;      // Windows-1251
  bool Unmappable = false;
};
std::vector<T_IMPORT_SRC_LINE> SplitImportFile(std::string_view bytes, bool* pUtf8 = nullptr);

// The kind of a source line: the line's own kind, or TOO_LONG / BAD_CHAR before parsing.
T_IMPORT_LINE ParseImportSrcLine(const T_IMPORT_SRC_LINE& src);

// The report records (Windows-1251 bytes, exactly as written to err.txt).
// A line's record: its number, the line with CR LF, the reason.
std::string ImportLineRecord(int lineNo, std::string_view line, const T_IMPORT_LINE& parsed);
// The card-field record of an accepted line whose card was refused.
std::string ImportCardFieldRecord(int lineNo, std::string_view line, const std::string& cardField);
// The database step: "Ошибка БД" (dup false) or the unique-name refusal (dup true).
std::string ImportDbRecord(int lineNo, const std::string& surname, bool dup);
// The card step: no permissions of the department, or a refused binding with its reason
// text (Windows-1251).
std::string ImportNoPZRecord(int lineNo, const std::string& surname, std::uint32_t card);
std::string ImportAddCardRecord(int lineNo, const std::string& surname, std::uint32_t card,
                                const std::string& reason);
// Whether the line's record counts as an error.
bool ImportLineIsError(const T_IMPORT_LINE& parsed);
