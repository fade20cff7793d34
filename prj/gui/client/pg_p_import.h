// The person-list file of the departments page, without windows: the source file's
// encoding and size, its lines, the fields of a line and the records of the error report
// err.txt.
//
// A file is Windows-1251 or UTF-8 as a whole (UTF-8 is taken over into Windows-1251); a
// UTF-16 or UTF-32 file, a Windows-1251 file with UTF-8 lines, and a file that is no text
// at all (a control character other than TAB, CR and LF, or a code its encoding does not
// have) are refused before any line is read, as is a file beyond IMPORT_FILE_MAX bytes or
// IMPORT_LINES_MAX lines. A line longer than IMPORT_LINE_MAX bytes is refused whole: cut
// into pieces it would give persons made of fragments.
//
// A line: surname; first name; patronymic; card; personnel number. ";" and TAB between
// fields are field boundaries, blanks between fields are skipped (so leading blanks drop),
// a field ends at ";" or the line's end and keeps its first 30 bytes; a sixth field ends
// the line. A field that starts with a double quote and has its closing one is read as the
// CSV export writes it: ";" inside it is text and a doubled quote is one. Control
// characters (codes below 32 but TAB, and 127) are dropped wherever they stand (the page never
// gets that far with them: their file is no text). The first
// line, when its first field is not empty and it holds "Фамилия", is the header. The card
// field must be digits only and fit 32 bits unsigned.
//
// Every line that does not give a person gets its record, except the header; every record
// of a line with content counts as an error (a line of blanks is recorded, but loses
// nothing). A person taken from a changed line (control characters dropped, a name part
// cut) gets a record for each change, which counts as an error too. A record shows the
// line's number and its first IMPORT_REPORT_LINE bytes, so that no line of the report is
// long whatever the file holds; the viewer shows at most IMPORT_REPORT_SHOWN bytes of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int IMPORT_FIELD_MAX = 30;   // bytes kept of a field
constexpr int IMPORT_FIELDS = 5;       // fields read of a line
constexpr int IMPORT_LINE_MAX = 999;   // bytes of a usable line, its line end not counted
constexpr std::size_t IMPORT_FILE_MAX = 2u << 20;  // bytes of a file the import reads
constexpr std::size_t IMPORT_LINES_MAX = 20000;    // lines of a file the import reads
constexpr std::size_t IMPORT_REPORT_LINE = 80;     // bytes of a source line its record shows
constexpr std::size_t IMPORT_REPORT_SHOWN = 64u << 10;  // bytes of the report the viewer shows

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
  std::string Dropped;               // the control characters dropped, each once, in order
  bool Cut[IMP_CARD] = {};           // surname, first name, patronymic longer than kept
};

// One line of the source (Windows-1251 bytes, without its line end); `first`: the file's
// first line, the only one that can be the header.
T_IMPORT_LINE ParseImportLine(std::string_view line, bool first = false);

// What the file's bytes are.
enum IMPORT_ENCODING : int {
  IMP_ENC_CP1251 = 0,
  IMP_ENC_UTF8,   // valid UTF-8 with a byte above 127, or with the UTF-8 mark
  IMP_ENC_UTF16,  // a UTF-16 or UTF-32 mark, or zero bytes in most lines: refused
  IMP_ENC_MIXED,  // UTF-8 lines in a Windows-1251 file, or a UTF-8 mark on other bytes: refused
  IMP_ENC_NOT_TEXT,  // control characters but TAB, CR, LF, or codes the encoding lacks: refused
};
IMPORT_ENCODING ImportFileEncoding(std::string_view bytes);
// The number (from 1) of the line that holds the first byte making the file no text; 0 when
// there is none.
int ImportNotTextLine(std::string_view bytes);

// The lines of a source file: its bytes as Windows-1251 lines (line ends CR LF, LF or CR;
// the last line may have none). A UTF-8 file (ImportFileEncoding) has each line
// converted, and a line holding a character Windows-1251 lacks keeps '?' in its place and
// is marked. Files of the refused encodings are split as Windows-1251.
struct T_IMPORT_SRC_LINE {
  std::string Text;      // Windows-1251
  bool Unmappable = false;
};
std::vector<T_IMPORT_SRC_LINE> SplitImportFile(std::string_view bytes, bool* pUtf8 = nullptr);
// The same for bytes whose ImportFileEncoding is known already.
std::vector<T_IMPORT_SRC_LINE> SplitImportFile(std::string_view bytes, IMPORT_ENCODING enc, bool* pUtf8 = nullptr);

// The kind of a source line: the line's own kind, or TOO_LONG / BAD_CHAR before parsing.
T_IMPORT_LINE ParseImportSrcLine(const T_IMPORT_SRC_LINE& src, bool first = false);

// The report records (Windows-1251 bytes, exactly as written to err.txt).
// A line's record: its number, the line with CR LF, the reason. The line is shown with '?'
// for each control character it holds (a zero byte would end the report's text).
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
// The records of what was changed on a person's line: the control characters dropped (by
// code), each name part cut to its first 30 bytes; empty when nothing was. `changes` gets
// their number.
std::string ImportChangeRecords(int lineNo, std::string_view line, const T_IMPORT_LINE& parsed, int* changes);
// What the report viewer shows of the report: the report when it is at most
// IMPORT_REPORT_SHOWN bytes, else its lines up to that size and a closing note that names
// the report's file (`path`, Windows-1251).
std::string ImportReportShown(std::string_view report, std::size_t reportSize, const std::string& path);
// Whether the line's record counts as an error.
bool ImportLineIsError(const T_IMPORT_LINE& parsed);
