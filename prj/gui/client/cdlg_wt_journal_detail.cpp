// The journal's two detail reports (see cdlg_wt_journal.h): the stays as the pairing left them
// (one row per pair, per entry or exit without partner) and every pass at every access
// object; as list rows, or as CSV lines while an export runs.
#include <ctime>

#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "prj/data/pg_tree.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/client/cdlg_wt_journal.h"
#include "prj/gui/client/csv_write.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "prj/hw/inc/dev_info.h"

namespace {

// Writes the loaded passes out person by person, either as rows of the dialog's list or, while
// pReportFile is set, as CSV lines. Both button handlers first call DetailFrame, which reloads the
// passes if another report was loaded and prepares the list or the CSV header; they fill rows only
// if it returns true. PersonHead then opens each person, and the passes follow in list order.
// Failed writes do not stop a report but set WT_CsvWriteFailed.
constexpr DWORD_PTR kPassRow = 2, kOverMidnight = 0x100;

std::u16string U16(const std::string& s) { return Utf16FromUtf8(s); }

// Converts to local time; localtime_r fills the caller's own buffer rather than a shared one.
std::tm Local(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm lt{};
  localtime_r(&tt, &lt);
  return lt;
}
std::u16string Date(std::int64_t t) {
  const std::tm lt = Local(t);
  return U16(ms_format("%02i.%02i.%i", lt.tm_mday, lt.tm_mon + 1, lt.tm_year + 1900));
}
std::u16string Time(std::int64_t t) {
  const std::tm lt = Local(t);
  return U16(ms_format("%02i:%02i:%02i", lt.tm_hour, lt.tm_min, lt.tm_sec));
}

// " NAME" of the access object (DevInfoLock held by the caller), empty when unknown.
std::u16string ObjName(DWORD obj) {
  for (LIST_ELEM* e = DevInfoList.GetFirst(); e; e = e->pNE) {
    const auto* d = static_cast<const T_DEV_INFO*>(e);
    if (d->ID_AO == obj) return u" " + std::u16string(d->NAME);
  }
  return u"";
}

// Writes a field as it stands (quoted only when it must be), then ";".
void Put(FILE* f, const std::u16string& s, const char16_t* suffix = u";") {
  // The suffix is added after quoting, so the separator stays outside the quotes.
  const std::u16string out = WT_CsvField(s) + suffix;
  if (!CSV_WriteStr(f, out.c_str(), static_cast<int>(out.size()))) WT_CsvWriteFailed = true;
}
// For text that already holds its separators; fields that may need quoting must go through
// WT_CsvField first.
void PutRaw(FILE* f, const std::u16string& s) {
  if (!CSV_WriteStr(f, s.c_str(), static_cast<int>(s.size()))) WT_CsvWriteFailed = true;
}

// DetailFrame gets arrays of this type through COLUMN_SET and casts them back, so COLUMN_SET::Cols
// must point to COLUMN elements here.
struct COLUMN {
  const char16_t* Caption;
  int Width;
};

// Replaces all columns of the list. A failed width is logged and the remaining columns are still
// made.
void Columns(cExList& L, const COLUMN* cols, int n, const char* func) {
  CHeaderCtrl* h = L.GetHeaderCtrl();
  while (h && h->GetItemCount() > 0) L.DeleteColumn(h->GetItemCount() - 1);
  L.SetListFont(Layout.hFontList);
  for (int i = 0; i < n; ++i) {
    L.InsertColumn(i, cols[i].Caption, LVCFMT_LEFT);
    if (h) {
      HDITEMW it{};
      it.mask = HDI_FORMAT;
      // Reads the present format first, so that adding the owner-draw flag keeps the alignment.
      h->GetItem(i, &it);
      it.fmt |= HDF_OWNERDRAW;
      h->SetItem(i, &it);
    }
    if (!L.SetColumnWidth(i, cols[i].Width)) {
      LOG_MSSG("Err. SetColumnWidth");
      LOG_ERR("SetColumnWidth (%s)", func);
    }
  }
}

std::u16string DeptPath(T_ELEM_PG* pg) {
  // One character more than the length passed on, and zeroed, so a person without a department
  // gives an empty path.
  WCHAR path[257] = {};
  if (pg) PG_Tree.GetParentsTxt(pg, path, 256);
  return path;
}

// The progress bar over the dialog while a report fills (none while there is no window).
void StartProgress(cProgressCntrl& progress, CWnd* over) {
  if (!over->m_hWnd) return;
  progress.CreateCentered(over);
  progress.StartAnnimation();
}

// The rows that open a person's passes: the department's when it changes (in CSV its path and
// the report's empty fields, `blanks`), then, in the list, the person's name.
void PersonHead(FILE* f, cExList& L, const T_P_MRV_DATA& P, DWORD* lastPG, const char16_t* blanks) {
  // No department counts as 0, which is also the callers' starting value, so such persons at the
  // head of the list get no department row. Persons of one department must be adjacent, or its row
  // is repeated.
  const DWORD pg = P.pE_PG ? P.pE_PG->Data.Id : 0;
  if (pg != *lastPG) {
    *lastPG = pg;
    if (f)
      PutRaw(f, WT_CsvField(DeptPath(P.pE_PG)) + blanks);
    else
      L.InsertItemData(L.GetItemCount(), P.pE_PG ? P.pE_PG->Txt : u"", LIST_ROW_MARKED_CENTRED);
  }
  if (!f) L.InsertItemData(L.GetItemCount(), P.FIO, LIST_ROW_TITLE);
}

}  // namespace

bool WT_DetailCellColor(int, int col, DWORD_PTR data, HBRUSH*, COLORREF* text) {
  *text = col == 0 && (data & kOverMidnight) ? Layout.clr_Warning : Layout.clr_LB_txt;
  return false;
}

// The frame both detail reports share: checks, reload, list reset or CSV header, bands.
bool cDlg_WT_Journal::DetailFrame(int kind, int loadKind, const char16_t* head, const COLUMN_SET& cols) {
  // Returns true if the caller has rows to write. False means the period is too long, the report
  // is already shown, or the list has no persons.
  if (WT_PeriodTooLong()) return false;
  if (m_ReportType == kind && WT_PersonList.GetCnt() != 0 && !pReportFile) return false;
  // An export of the report already shown uses the passes in memory; a change of report loads them
  // again, as the two kinds filter objects differently.
  if (m_ReportType != kind) WT_LoadPasses(loadKind, m_pPeriodCond);
  m_ReportType = m_Shown = kind;
  ShowSummaryOptions(false);
  if (pReportFile) {
    PutRaw(pReportFile, head);
    return true;
  }
  cExList& L = m_List;
  L.DeleteAllItems();
  if (WT_PersonList.GetCnt() == 0) return false;
  // Detail rows carry small flag values as item data, while the summary's DrawCell takes that data
  // for a person pointer. It must be unhooked before rows are added.
  L.m_pDrawCell = nullptr;
  L.m_pGetCellColor = cols.Color;
  Columns(L, reinterpret_cast<const COLUMN*>(cols.Cols), cols.Count, cols.Func);
  // An open end becomes 32 days after the start (32 * 86400 = 2764800).
  if (T_End == 0) T_End = T_Start + 2764800;
  return true;
}

// Lists stays: a paired entry takes one row together with its exit, and a completed pass without
// partner a row of its own. It loads like the summary, so passes are limited to the departments'
// objects.
void cDlg_WT_Journal::OnBnClickedButtonDetail() {
  static const COLUMN kCols[] = {{u"Дата", 200}, {u"Вход", 200}, {u"Выход", 240}, {u"Время", 150}, {u"Объект доступа", 500}};
  cProgressCntrl progress;
  StartProgress(progress, this);
  FILE* f = pReportFile;
  cExList& L = m_List;
  // Drawing is off while rows are added and must be switched on again below, also when DetailFrame
  // returns false.
  L.SendMessage(WM_SETREDRAW, FALSE, 0);
  if (DetailFrame(WT_REPORT_DETAIL, WT_REPORT_TOTAL, u"Подразделение;ФИО;Дата;Вход;Выход;Время;Объект доступа;\r\n",
                  COLUMN_SET{kCols, 5, WT_DetailCellColor, "OnBnClickedButtonDetail"})) {
    DWORD lastPG = 0;
    for (LIST_ELEM* e = WT_PersonList.GetFirst(); e; e = e->pNE) {
      const T_P_MRV_DATA& P = static_cast<T_ELEM_P_MRV*>(e)->Data;
      PersonHead(f, L, P, &lastPG, u";;;;;;;\r\n");
      std::int64_t total = 0;
      for (LIST_ELEM* pe = P.list_Pass.GetFirst(); pe; pe = pe->pNE) {
        const T_PASS_DATA& p = static_cast<T_ELEM_PASS*>(pe)->Data;
        // Leaves out requests, and exits already shown in the row of their entry.
        if (p.PassDone == 0 || (p.IS_PASS == 2 && p.PassDone == 2)) continue;
        // An entry on day 3 with its exit on day 4 gets 0x102, and WT_DetailCellColor then warns
        // in the date column.
        const DWORD_PTR data = kPassRow | (p.T0 && p.T1 && p.iMRV0 != p.iMRV1 ? kOverMidnight : 0);
        // In an export there is no row, and cell() does nothing.
        const int row = f ? -1 : L.InsertItemData(L.GetItemCount(), u" ", data);
        auto cell = [&](int col, const std::u16string& s) {
          if (!f) L.SetItemText(row, col, s.c_str());
        };
        // The leading separator leaves the department field empty, as PersonHead has written the
        // path on a line of its own.
        if (f) PutRaw(f, u";" + WT_CsvField(P.FIO) + u";");
        std::u16string access;
        if (p.IS_PASS == 1) {
          cell(0, Date(p.T0));
          cell(1, Time(p.T0));
          if (f) PutRaw(f, Date(p.T0) + u";" + Time(p.T0) + u";");
          if (p.PassDone == 2 && p.T1 != 0) {
            std::u16string exit = u"  " + Time(p.T1);
            // An exit on a later day also shows its date after an exclamation mark.
            if (p.iMRV0 < p.iMRV1) exit += u"! " + Date(p.T1);
            const std::u16string dur = WT_DurText(p.dT, true);
            total += p.dT;
            cell(2, exit);
            cell(3, dur);
            if (f) {
              WT_CsvWriteTrimmed(f, exit, u";");
              WT_CsvWriteTrimmed(f, dur, u";");
            }
            DBG_ASSERT(p.iMRV0 >= 0, DBG_MODE_LOG);
            // The exclamation mark here points out that entry and exit came from different
            // devices; numbers are padded to ten digits, 1234 as 0000001234.
            access = U16(ms_format(p.SN == p.SN1 ? "  %010u - %010u" : "! %010u - %010u", p.SN, p.SN1));
          } else {
            // Two empty fields, for exit and duration, keep the object in its column.
            if (f) PutRaw(f, u";;");
            access = U16(ms_format("  %010u", p.SN));
          }
        } else {
          const std::u16string exit = u"  " + Time(p.T0);
          cell(0, Date(p.T0));
          cell(2, exit);
          if (f) {
            // The doubled separators stand for the missing entry time and, after the exit, the
            // missing duration.
            PutRaw(f, Date(p.T0) + u";;");
            WT_CsvWriteTrimmed(f, exit, u";;");
          }
          access = U16(ms_format("            - %010u", p.SN));
        }
        // ObjName walks DevInfoList, so the lock is taken around it for each row and not for the
        // whole report.
        AcquireSRWLockShared(&DevInfoLock);
        access += ObjName(p.I_OBJ);
        if (f)
          WT_CsvWriteTrimmed(f, access, u";\r\n");
        else
          cell(4, access);
        ReleaseSRWLockShared(&DevInfoLock);
      }
      // The durations shown must add up to the total Arrange built from the same pairs.
      DBG_ASSERT(total == P.dTtotal, DBG_MODE_LOG);
    }
  }
  L.SendMessage(WM_SETREDRAW, TRUE, 0);
  L.Invalidate();
  progress.StopAnnimation();
}

// Lists single passes, including requests, without pairing them in the output. Its load kind lifts
// the object limit but still keeps to the marked departments.
void cDlg_WT_Journal::OnBnClickedButtonDetailFull() {
  static const COLUMN kCols[] = {{u"Дата", 200}, {u"Время", 200}, {u"Тип прохода", 200}, {u"Объект доступа", 500}};
  cProgressCntrl progress;
  StartProgress(progress, this);
  FILE* f = pReportFile;
  cExList& L = m_List;
  L.SendMessage(WM_SETREDRAW, FALSE, 0);
  if (DetailFrame(WT_REPORT_DETAIL_FULL, WT_REPORT_DETAIL_FULL,
                  u"Подразделение;ФИО;Дата;Время;Тип прохода;Объект доступа;\r\n",
                  COLUMN_SET{kCols, 4, nullptr, "OnBnClickedButtonDetailFull"})) {
    DWORD lastPG = 0;
    for (LIST_ELEM* e = WT_PersonList.GetFirst(); e; e = e->pNE) {
      const T_P_MRV_DATA& P = static_cast<T_ELEM_P_MRV*>(e)->Data;
      PersonHead(f, L, P, &lastPG, u";;;;;;\r\n");
      for (LIST_ELEM* pe = P.list_Pass.GetFirst(); pe; pe = pe->pNE) {
        const T_PASS_DATA& p = static_cast<T_ELEM_PASS*>(pe)->Data;
        // Arrange moved the time of an exit request to T1 and left T0 at 0.
        const std::int64_t t = p.T0 ? p.T0 : p.T1;
        // PassDone 1 and 2 both mean a completed pass; 0 is a request.
        const char16_t* kind = p.IS_PASS == 1 ? (p.PassDone ? u"вход" : u"запрос на вход")
                                              : (p.PassDone ? u"выход" : u"запрос на выход");
        AcquireSRWLockShared(&DevInfoLock);
        const std::u16string access = U16(ms_format("%010u %010u ", p.ID_EVNT, p.SN)) + ObjName(p.I_OBJ);
        if (f) {
          PutRaw(f, u";" + WT_CsvField(P.FIO) + u";" + Date(t) + u";" + Time(t) + u";" + kind + u";");
          Put(f, access, u";\r\n");
        } else {
          const int row = L.InsertItemData(L.GetItemCount(), u" ", kPassRow);
          L.SetItemText(row, 0, Date(t).c_str());
          L.SetItemText(row, 1, Time(t).c_str());
          L.SetItemText(row, 2, kind);
          L.SetItemText(row, 3, access.c_str());
        }
        ReleaseSRWLockShared(&DevInfoLock);
      }
    }
  }
  L.SendMessage(WM_SETREDRAW, TRUE, 0);
  L.Invalidate();
  progress.StopAnnimation();
}
