// The working-time journal: its model (the report persons WT_PersonList, the period T_Start
// and T_End, the period condition of the pass query) and its page cDlg_WT_Journal (dialog
// 199), which the working-time bar shows in place of the report page once the report
// selection has filled the model. The page's reports (summary, detail, detail by all access
// points, deviations) are built on this model; here the page takes its report kind and
// shows its buttons. GUI thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "prj/funct/elem_p_mrv.h"
#include "prj/funct/u_db.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/headerctrlex.h"
#include "prj/gui/cntrls/listctrlex.h"
#include "prj/gui/client/wtd_daylist.h"
#include "schema/wt/wt_fix.h"
#include "schema/wt/wtd_doc.h"
#include "schema/wt/wtd_hr_report.h"

enum : UINT {
  IDD_DLG_WT_JOURNAL = 199,
  IDC_WTJ_LIST = 1026,
  IDC_WTJ_TOTAL = 1291,
  IDC_WTJ_DETAIL = 1292,
  IDC_WTJ_DETAIL_FULL = 1293,
  IDC_WTJ_DEVIATIONS = 1523,
  IDC_WTJ_SAVE = 1329,
  IDC_WTJ_REVERSE = 1492,
  IDC_WTJ_SIMPLE = 1538,
};

// Posted by the day menu's callback: open the deviation editor or the correction editor for
// the day of the last right click.
inline constexpr UINT WM_JOURNAL_WTD_EDIT = 0x8014;
inline constexpr UINT WM_JOURNAL_FIX_EDIT = 0x8015;

// Report kinds of m_ReportType.
enum : int {
  WT_REPORT_NONE = 0,
  WT_REPORT_TOTAL = 1,
  WT_REPORT_DETAIL = 2,
  WT_REPORT_DETAIL_FULL = 3,
  WT_REPORT_DEVIATIONS = 4
};

// The persons of the report; its delete callback WT_PersonDel frees each person's cards and
// passes.
extern C_LIST WT_PersonList;
void WT_PersonDel(LIST_ELEM* pE);
// The period: its first instant (local midnight of its first day) and its end.
extern std::int64_t T_Start, T_End;

// The period condition of the pass query as numbers: T >= Start (when HasStart), and T < End,
// or T <= End when EndIncluded (a period without an end date).
struct WT_PERIOD_COND {
  bool HasStart = false;
  std::int64_t Start = 0;
  std::int64_t End = 0;
  bool EndIncluded = false;
};
extern WT_PERIOD_COND WT_PeriodCond;
// The condition's text with a "?" per bound ("(T >= ?) and (T < ?)") and its values, appended
// in marker order.
std::string WT_PeriodCondSql(const WT_PERIOD_COND& c, std::vector<T_DB_TBL_FIELD>* params);

// ---- Pass data ------------------------------------------------------------------------------

// The pass being read, the person found for it and the stored request that still waits for
// its completing event (none between loads).
extern T_ELEM_PASS T_Initial;
extern T_ELEM_P_MRV* pP_MRV_Data;
extern T_ELEM_PASS* pPassPending;

// Which persons a pass row may go to (the user value of ReadRow_MRV_Full; null accepts every
// person): persons of these departments only, and for a department with objects only rows at
// one of them. An empty object list accepts every object.
struct WT_PASS_FILTER {
  std::vector<std::pair<DWORD, std::vector<DWORD>>> Depts;  // department ID, sorted objects
  const std::vector<DWORD>* Find(DWORD dept) const;
};

// The pass query over the six device types with the period condition bound as numbers and,
// when given, the access objects (numbers, never text from elsewhere).
struct WT_PASS_QUERY {
  std::string Text;
  std::vector<T_DB_TBL_FIELD> Params;
};
WT_PASS_QUERY WT_BuildPassQuery(const WT_PERIOD_COND& cond, const std::vector<DWORD>* objs);

// What one read of passes cost (for the benchmark and the log).
struct WT_LOAD_STATS {
  int Queries = 0;
  std::int64_t Rows = 0;
};
// The departments a load reads (marked -2, with working-time objects) and the union of their
// objects. Kind 3 reads every access object: the union is then empty.
WT_PASS_FILTER WT_ReadFilter(int kind, std::vector<DWORD>* objs);
// One pass query for all marked departments, the rows filed to their persons; false when
// the query failed (the persons keep what was read).
bool WT_ReadPasses(int kind, const WT_PERIOD_COND& cond, WT_LOAD_STATS* stats);
// Reset, read, pair.
bool WT_LoadPasses(int kind, const WT_PERIOD_COND* cond, WT_LOAD_STATS* stats = nullptr);
void ReadRow_MRV_Full(T_DB_TBL_FIELD* row, void* filter);
T_ELEM_PASS* WT_InsertPass(T_ELEM_P_MRV* pP, const T_ELEM_PASS& pass);
void WT_ResetPersons();
T_ELEM_P_MRV* WT_FindPerson(DWORD idP);
// The first person in list order whose card (IS_FP 0) or fingerprint number (IS_FP 1), or a
// card of whose history bound at t, is `number`.
T_ELEM_P_MRV* WT_FindPassPerson(DWORD number, bool isFp, std::int64_t t);
// The index behind WT_FindPassPerson is rebuilt at its next use (persons were freed).
void WT_ForgetPersonIndex();

// ---- Pairing --------------------------------------------------------------------------------

void Arrange();
// The device arrival and departure of one person's day, seconds after its midnight (-1 none);
// false only after a database failure. Uses (and leaves empty) the journal's persons.
bool WT_GetDevInOut(DWORD idP, DWORD idPG, std::int64_t day, std::int32_t* first, std::int32_t* last,
                    int* found);

// ---- Summary --------------------------------------------------------------------------------

// One day of the period; day d is list column d + 2.
struct T_WT_DAY {
  std::int64_t T0;  // the day's start
  std::int64_t T1;  // T0 + 86400
  int Day, Month, Year;
  int WeekDay;      // Monday 0
};
extern T_WT_DAY WT_Days[TOTAL_REPORT_MAX_PERIOD];
extern int WT_DayCnt;
// The summary's deviations and corrections of the report persons.
extern std::vector<T_WTD_DOC> WT_TotalDocs;
extern std::vector<T_WT_FIX> WT_TotalFixes;
// The width of a summary day column, measured once from the report font.
extern int WT_DayColWidth;

// The day table from T_Start to T_End (32 days when T_End is 0), at most 33 days.
int WT_MakeDays();
// Corrections, norms, lateness, early leave and deviation cells of every person and day.
void WT_TotalCompute(const std::vector<T_WTD_DOC>& docs, const std::vector<T_WT_FIX>& fixes);
// "%3lli:%02lli:%02lli" (padded) or "%lli:%02lli:%02lli".
std::u16string WT_DurText(std::int64_t s, bool padded);
// " %3i:%02i:%02i" of the local time, "*" after it when corrected.
std::u16string WT_TimeText(std::int64_t t, bool fix);
bool WT_LateShown(const T_ELEM_P_MRV* p, const T_MRV_DAY& S);
bool WT_EarlyShown(const T_ELEM_P_MRV* p, const T_MRV_DAY& S);
void WT_SimpleCellText(const T_ELEM_P_MRV* p, int d, std::u16string* text, bool* warn);
// Items and columns removed, the list's hooks cleared.
void WT_ClearList(cExList& list);

// ---- CSV ------------------------------------------------------------------------------------

// The chosen name ending in ".csv" (exactly): a three-letter ending or a final dot gives way.
std::u16string WT_CsvName(const std::u16string& chosen);
// A field as it stands, or quoted (inner quotes doubled) when it holds ";", '"', CR or LF.
std::u16string WT_CsvField(const std::u16string& s);
// The summary's lines from the rows of the list; false when a write failed.
bool WT_TotalCsv(FILE* f, cExList& list, bool simple);
// The export file while an export runs (the builders then write lines instead of rows).
extern FILE* pReportFile;
// Set by a builder whose line could not be written.
extern bool WT_CsvWriteFailed;
// The text without its leading and trailing blanks, then the suffix, to the file.
bool WT_CsvWriteTrimmed(FILE* f, const std::u16string& text, const char16_t* suffix);

// ---- Grid -----------------------------------------------------------------------------------

int DrawCell(cExList* list, int item, int col, DWORD_PTR data, HDC dc, RECT* row, RECT* cell);
int WT_FrozenWidth(cExList* list);
bool WT_FrozenHdrRect(CHeaderCtrl* hdr, RECT* out);

class cWT_ReportList : public cExList {
 public:
  cWT_ReportList() { m_bNoFlicker = true; }
  void DrawItem(DRAWITEMSTRUCT* dis) override;
};

class cWT_ReportHdr : public CHeaderCtrlEx {
 public:
  cWT_ReportHdr() : CHeaderCtrlEx(1) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DrawItem(DRAWITEMSTRUCT* dis) override;
};
// The process-wide header of the report list, made at the first window (it measures its font).
extern std::unique_ptr<cWT_ReportHdr> pWT_ReportHdr;

// ---- Deviations report ---------------------------------------------------------------------

// One line of the deviations report's list: 0 title, 1 type header, 2 deviation, 3 total,
// 4 legend; the group and the row within it (-1 where none).
struct WT_HR_LIST_LINE {
  int Kind;
  int Group;
  int Row;
};
extern std::vector<T_WTD_DOC> WT_HR_Docs;
extern std::vector<WTD_HR_GROUP> WT_HR_Groups;
extern std::vector<WT_HR_LIST_LINE> WT_HR_Lines;
std::u16string WT_RecordsWord(long long n);
std::u16string WT_HR_SummaryText(long long n, long long d, long long w, long long m);
std::u16string WT_HR_DocText(const T_WTD_DOC& d);
std::u16string WT_HR_DateTimeText(std::int64_t t);
void WT_HR_RowTexts(const HR_LINE& r, std::u16string (&t)[7]);
int WT_TextWidth(HDC dc, const std::u16string& s);
// The 15-field lines of the last build; false when a write failed.
bool WT_HR_WriteCsv(FILE* f);
// The vectors cleared, the report's bold font and pen deleted.
void WT_HR_Free();
int WT_HR_DrawItem(cExList* list, int item, int col, DWORD_PTR data, HDC dc, RECT* row, RECT* cell);

// The detail report's cell colours: the date of a stay over midnight in the warning colour.
bool WT_DetailCellColor(int item, int col, DWORD_PTR data, HBRUSH* brush, COLORREF* text);

// ---- Day menu -------------------------------------------------------------------------------

// What the last right click on a summary day offered commands for: the person (Id_P, 0 when
// none; each edit handler empties it), the day's start and index, and the deviation chosen in
// the popup (0: a new one).
extern DWORD WT_CtxPerson;
extern std::int64_t WT_CtxDay;
extern std::int32_t WT_CtxDayIdx;
extern DWORD WT_CtxWtdId;
// The day menu of person p on summary day d without its heading: the day's passes, with the
// deviation right its deviations and the deviation command, with the correction right the
// correction command.
std::vector<WTD_POPUP_LINE> WT_DayMenuLines(const T_ELEM_P_MRV& p, int d, bool wtd, bool fix);
// The journal's day-list callback: a deviation line or the correction command posts the
// matching message to the page.
void WT_JournalDayListCallback(int kind);
// The text's width in pixels on the window's device context in that font.
int WT_TextWidthIn(CWnd* w, HFONT font, const std::u16string& text);

class cDlg_WT_Journal : public cDlg_Form {
 public:
  cDlg_WT_Journal();
  ~cDlg_WT_Journal() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  // Period of more than 33 days: the message, the deviations button selected; true.
  bool WT_PeriodTooLong();
  void OnBnClickedButtonTotal();
  void OnBnClickedButtonDetail();
  void OnBnClickedButtonDetailFull();
  void OnBnClickedButtonDeviations();
  void OnBnClickedButtonSaveToFile();
  // The export into that file (the name already ends in ".csv"); false after a shown error.
  bool ExportTo(const std::u16string& path);
  void OnBnClickedCheckReverse();
  void OnBnClickedCheckSimpleView();
  // Shows (and places) or hides the summary's two option check boxes.
  void ShowSummaryOptions(bool show);
  // Shortens the captions of 1293, then of 1492, until 1538 fits between 1523 (r) and
  // 1492 (c); both rectangles in client coordinates, updated.
  void MakeRoomForOptions(RECT& r, RECT& c, int gap, int needed);
  // The right click on the summary: the day menu of the clicked person's day.
  void OnNMRClickReport(NMHDR* nm, LRESULT* result);
  LRESULT OnWtdEdit(WPARAM, LPARAM);
  LRESULT OnFixEdit(WPARAM, LPARAM);
  // The summary built again after an edit, with the former top row on top.
  void Refresh();

  // The report to build when the window is created (reset to 0 then); survives the window.
  int m_ReportType = WT_REPORT_NONE;
  // The period condition the report selection made.
  const WT_PERIOD_COND* m_pPeriodCond = nullptr;
  // The report on show since the window was created.
  int m_Shown = WT_REPORT_NONE;

  bool m_bReverse = false;
  bool m_bSimpleView = false;
  HBRUSH m_hBrTotal = nullptr, m_hBrDayOff = nullptr, m_hBrSelLine = nullptr;
  HFONT m_hBoldFont = nullptr;

  cWT_ReportList m_List;
  cMenuBttn m_BttnTotal, m_BttnDetail, m_BttnDetailFull, m_BttnDeviations;
  cImgBttn m_BttnSave;

  DECLARE_MESSAGE_MAP()

 private:
  struct COLUMN_SET {
    const void* Cols;
    int Count;
    cExList::GET_CELL_COLOR Color;
    const char* Func;
  };
  void BuildTotal();
  // The detail reports' frame; true when the rows or lines are to follow.
  bool DetailFrame(int kind, int loadKind, const char16_t* head, const COLUMN_SET& cols);
};
// The page whose window exists, for the drawing callbacks; null without one.
extern cDlg_WT_Journal* pDlg_WT_Journal;

extern cDlg_WT_Journal Dlg_WT_Journal;
