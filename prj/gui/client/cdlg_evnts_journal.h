// cDlg_Evnts_Journal: the events journal, the fourth tab of the events monitor (dialog
// 262): the stored events of one day from HW_EVNTS, all of them, the device-state events or
// the passes with the card holder at the time of the pass; a serial number narrows the
// first two views; "<" and ">" step a day; the export writes the same selection into a CSV
// file (Windows-1251, one line per row). GUI thread only.
//
// The statements hold numbers only, bound as parameters. A day is [00:00:00, next 00:00:00).
// The access points' names come from DEV_INFO, read once per display into a map by
// (ID_DEV, SN): the engine would otherwise read DEV_INFO whole for every row of the day.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "prj/funct/u_db.h"
#include "prj/gui/cntrls/cbttn.h"
#include <memory>

#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/excombobox.h"
#include "prj/gui/cntrls/exedit.h"
#include "prj/gui/cntrls/headerctrlex.h"
#include "prj/gui/cntrls/tblcntrl.h"

enum : UINT {
  IDD_DLG_EVNTS_JOURNAL = 262,
  IDC_JOURNAL_SELECTOR = 1355,
  IDC_JOURNAL_SN = 1354,
  IDC_JOURNAL_DAY = 1352,
  IDC_JOURNAL_SHOW = 1351,
  IDC_JOURNAL_PREV = 1025,
  IDC_JOURNAL_NEXT = 1028,
  IDC_JOURNAL_SAVE = 1329,
  IDB_JOURNAL_SAVE = 276,
};
enum JOURNAL_VIEW { JOURNAL_ALL = 0, JOURNAL_STATE = 1, JOURNAL_PASS = 2 };

struct _T_CARD_OWNER {
  DWORD ID_CARD;
  std::uint64_t CREATED_T;
  std::uint64_t DEL_T;  // 0 while the card is assigned
  std::u16string Name;
};
extern std::vector<_T_CARD_OWNER> CardOwners;
// DEV_INFO's names by (ID_DEV, SN); a pair may have more than one row.
extern std::multimap<std::pair<std::uint32_t, std::uint32_t>, std::u16string> JournalDevNames;
extern std::int64_t JournalDay;
extern FILE* JournalCsvFile;

// One statement with its bound values.
struct JOURNAL_SQL {
  std::string Text;
  std::vector<T_DB_TBL_FIELD> Params;
};
// "(SELECT * FROM HW_EVNTS WHERE D_TYPE = %i)" of the type.
std::string HW_EvntsSubSelect(int devType);
// The query of the all-events and state views: the six device types' rows in one statement
// (a statement per type cost each type without rows that day its own prepare, transaction
// and round trips), grouped by type in type order, each type by serial number, time and
// event id, or in the database's order when a serial number narrows it. Columns 0 to 12 as
// GetRowData_HW reads them, 13 the device type.
JOURNAL_SQL JournalSelectHW(JOURNAL_VIEW view, std::int64_t from, std::int64_t to, std::int32_t sn);
// The query of the pass view.
JOURNAL_SQL JournalSelectPass(std::int64_t from, std::int64_t to);

// DEV_INFO's names into JournalDevNames.
bool LoadJournalDevNames();
// The fetch of the all-events and state views: the names, then each row of the query to
// `row`; false when either statement failed.
bool JournalFetchHW(JOURNAL_VIEW view, std::int64_t from, std::int64_t to, std::int32_t sn, DB_READ_ROW row,
                    void* user);
// The card history (staff only), sorted by card and assignment time.
bool LoadCardOwners();
// The holder of the card at that time: the latest assignment that covers it; null when none.
const std::u16string* FindCardOwner(DWORD card, std::uint64_t t);
// The export's file name: ".csv" replacing a three-letter extension or a final dot, or added.
std::u16string JournalCsvName(std::u16string name);

class cDlg_Evnts_Journal : public cDlg_Form {
 public:
  cDlg_Evnts_Journal();
  ~cDlg_Evnts_Journal() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnBnClickedButtonShow();
  void OnBnClickedButtonPrev();
  void OnBnClickedButtonNext();
  void OnBnClickedButtonSaveToFile();
  // The export into that file (the dialog's choice made): false after a failed write.
  bool ExportTo(const std::u16string& path);

  cTblCntrl m_List;
  std::unique_ptr<CHeaderCtrlEx> m_pHeader;  // made at the first window: it measures its font
  cExComboBox m_Selector;
  cExEdit m_EditSN, m_EditDay;
  cExBttn m_BttnShow, m_BttnPrev, m_BttnNext;
  cImgBttn m_BttnSave;
  bool m_bWriteFailed = false;
  // The rows of the display being fetched, handed to the list in one batch when the fetch ends.
  std::vector<LVROW> m_Rows;

  DECLARE_MESSAGE_MAP()

 private:
  void StepDay(int days);
  void SetColumns(bool pass);
  int ColumnWidthFor(const WCHAR* widest, int least);
  void FitNumberColumns();
  void KeepTopRowInPage();
  int m_cxCardCol = 100;
};

extern cDlg_Evnts_Journal EvntsJournalPage;
