// The organisation's holidays: at most 18 dates kept as one 144-byte blob in table HD (row ID
// 1, column DATA: 18 signed 64-bit little-endian local midnights, 0 for an empty slot), the
// process-wide holidays list that the working-time bar reads when it opens and the schedule
// editor offers to a new schedule, and the holidays page cDlg_Holidays (dialog 183) of the bar.
#pragma once

#include <cstdint>

#include "platform/ui/listctrls.h"
#include "prj/funct/u_db.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "schema/wt/w_schhedule.h"

enum : UINT {
  IDD_DLG_HOLIDAYS = 183,
  IDC_HOLIDAY_FIRST = 1224,  // pickers 1224..1241: 1224 + i shows slot i
  IDC_BTTN_HD_SAVE = 1030,
};
constexpr int HD_BLOB_SIZE = WT_HOLIDAYS * 8;

// The holidays list: zero at program start.
extern std::int64_t HolidaysList[WT_HOLIDAYS];

// The blob's bytes of a list and back.
void HD_ToImage(const std::int64_t (&list)[WT_HOLIDAYS], BYTE (&img)[HD_BLOB_SIZE]);
void HD_FromImage(const BYTE (&img)[HD_BLOB_SIZE], std::int64_t (&list)[WT_HOLIDAYS]);

// DATA of the first row of HD into the list (unchanged when the read fails).
bool ReadHD();
// Blob functions on HolidaysList: the 144 bytes in one segment. A short segment is reported
// ("blob_seg_len == seg_len") and taken as far as it goes.
bool ReadHD_Data(isc_blob_handle* blob, void* user, std::int32_t userInt);
bool WriteHD_Data(isc_blob_handle* blob, void* user, std::int32_t userInt);
// The list into row 1 of HD; false (logged) when the row is missing or the write fails.
bool WriteHD();

// A picker showing a date (its day's local midnight) or, for 0, an empty field.
void WT_ShowPickerDate(CDateTimeCtrl& picker, std::int64_t day);
// What a picker holds: 0 for an empty field (window text " "), else its date's midnight.
std::int64_t WT_PickerDate(CDateTimeCtrl& picker);

class cDlg_Holidays : public cDlg_Form {
 public:
  cDlg_Holidays();
  ~cDlg_Holidays() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  void OnBnClickedButtonSave();

  CDateTimeCtrl m_Picker[WT_HOLIDAYS];
  cExBttn m_BttnSave;

  DECLARE_MESSAGE_MAP()
};

extern cDlg_Holidays Dlg_Holidays;
