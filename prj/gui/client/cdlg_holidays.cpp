// The holidays list, its blob and the holidays page (see cdlg_holidays.h).
#include "prj/gui/client/cdlg_holidays.h"

#include <cstring>

#include "platform/base/clock.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "schema/wt/wt_dates.h"

namespace {

// Keeps the holiday dates in three forms: the list in memory, a byte image in one blob, and a page
// of date pickers. ReadHD brings the blob into HolidaysList through ReadHD_Data, and OnInitDialog
// shows the list in the pickers. Saving goes the other way: the pickers are collected into the
// list, which WriteHD then stores through WriteHD_Data. An empty slot is 0 in the list and a blank
// format in its picker, and WT_ShowPickerDate and WT_PickerDate translate between the two.
constexpr DWORD kPicker = WS_VISIBLE | WS_TABSTOP | DTS_APPCANPARSE;
// Two columns of nine pickers, the button under them.
DLGTEMPLATE_T HolidaysTemplate() {
  DLGTEMPLATE_T t{IDD_DLG_HOLIDAYS, 0, 0, 176, 186, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr, {}};
  for (int i = 0; i < WT_HOLIDAYS; ++i) {
    // Slots run down the first column, then the second: slot 10 is column 1, row 1, and so stands
    // at x 94, y 28.
    const short col = static_cast<short>(i / 9), row = static_cast<short>(i % 9);
    t.items.push_back({"SysDateTimePick32", static_cast<UINT>(IDC_HOLIDAY_FIRST + i), "",
                       static_cast<short>(14 + col * 80), static_cast<short>(12 + row * 16), 68, 13, kPicker, 0});
  }
  t.items.push_back(
      {"Button", IDC_BTTN_HD_SAVE, "Запомнить", 53, 162, 70, 14, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0});
  return t;
}
// Has to stay above kTemplates: objects of one file are built in order, and the registration takes
// this template's address.
const DLGTEMPLATE_T kHolidaysDlg = HolidaysTemplate();
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kHolidaysDlg); }
} kTemplates;

// As a picker's format this makes its window text a single space, which WT_PickerDate compares
// with to recognise an empty field.
const WCHAR kBlank[] = u" ";

void Check(bool cond, const char* text) {
  if (!cond && DbgAssertFailed(__FILE__, __LINE__, __func__, text, DBG_MODE_WARN)) DbgBreak();
}

// DB_ReadBlob reads every row of a select without a condition: the first one is taken.
bool ReadFirstHD(isc_blob_handle* blob, void* user, std::int32_t userInt) {
  // The counter belongs to ReadHD and must start at 0; later rows answer true without touching the
  // list.
  auto* rows = static_cast<int*>(user);
  if ((*rows)++ != 0) return true;
  return ReadHD_Data(blob, HolidaysList, userInt);
}

void CountRow(T_DB_TBL_FIELD* row, void* user) {
  if (row) *static_cast<int*>(user) = static_cast<int>(row[0].ToU32());
}

}  // namespace

std::int64_t HolidaysList[WT_HOLIDAYS];
cDlg_Holidays Dlg_Holidays;

void HD_ToImage(const std::int64_t (&list)[WT_HOLIDAYS], BYTE (&img)[HD_BLOB_SIZE]) {
  // The shifts put the lowest byte first whatever the machine's own order: 0x0102 in slot 0 gives
  // img[0] = 2 and img[1] = 1. The unsigned cast keeps sign bits out of the shift.
  for (int i = 0; i < WT_HOLIDAYS; ++i)
    for (int b = 0; b < 8; ++b) img[i * 8 + b] = static_cast<BYTE>(static_cast<std::uint64_t>(list[i]) >> (8 * b));
}

void HD_FromImage(const BYTE (&img)[HD_BLOB_SIZE], std::int64_t (&list)[WT_HOLIDAYS]) {
  for (int i = 0; i < WT_HOLIDAYS; ++i) {
    std::uint64_t v = 0;
    // Goes from the highest byte down, so that the byte at the lowest address ends up as the
    // lowest one.
    for (int b = 7; b >= 0; --b) v = (v << 8) | img[i * 8 + b];
    list[i] = static_cast<std::int64_t>(v);
  }
}

bool ReadHD() {
  int rows = 0;
  return DB_ReadBlob("HD", "DATA", 0, ReadFirstHD, &rows, 0);
}

bool ReadHD_Data(isc_blob_handle* blob, void* user, std::int32_t) {
  auto& list = *static_cast<std::int64_t(*)[WT_HOLIDAYS]>(user);
  BYTE img[HD_BLOB_SIZE];
  // The buffer starts as the current list, so a short segment replaces only what it brings: 16
  // bytes change slots 0 and 1 and the others keep their dates.
  HD_ToImage(list, img);
  ISC_STATUS_ARRAY status{};
  unsigned short len = 0;
  const ISC_STATUS rc = isc_get_segment(status, blob, &len, sizeof img, reinterpret_cast<ISC_SCHAR*>(img));
  // Two nonzero results are no failure here: isc_segment means that the segment is longer than the
  // buffer, isc_segstr_eof that the blob has no more data.
  if (rc != 0 && status[1] != isc_segment && status[1] != isc_segstr_eof) {
    LogLocker hold;
    LOG_MSSG("GET_DATA. isc_get_segment. data_len: %u   cnt_Bytes: %u:", unsigned{HD_BLOB_SIZE}, unsigned{len});
    DB_LogStatusLines(status);
    return false;
  }
  // An empty blob counts as length 0, passes the check below and leaves the list as it was.
  if (status[1] == isc_segstr_eof) len = 0;
  Check(len == 0 || len == HD_BLOB_SIZE, "blob_seg_len == seg_len");
  HD_FromImage(img, list);
  return true;
}

bool WriteHD_Data(isc_blob_handle* blob, void* user, std::int32_t) {
  BYTE img[HD_BLOB_SIZE];
  HD_ToImage(*static_cast<const std::int64_t(*)[WT_HOLIDAYS]>(user), img);
  ISC_STATUS_ARRAY status{};
  if (isc_put_segment(status, blob, sizeof img, reinterpret_cast<const ISC_SCHAR*>(img)) == 0) return true;
  LogLocker hold;
  LogStart();
  LogStamp();
  LogAppend("%s. %s\r\n", "WriteHD_Data", "\"isc_put_segment\"");
  LogMidnightCheck();
  LogAppend("%s\r\n", "PUT_DATA");
  LogWriteLine();
  DB_LogStatusLines(status);
  return false;
}

bool WriteHD() {
  // An update of a missing row stores nothing and fails nowhere: told as a failure.
  int rows = -1;
  if (!DB_Select("SELECT COUNT(*) FROM HD WHERE ID=1", 1, CountRow, &rows)) return false;
  if (rows != 1) {
    LOG_MSSG("WriteHD. В таблице HD нет строки с ID 1 - праздничные дни не сохранены");
    return false;
  }
  return DB_WritedBlob("HD", "DATA", 1, WriteHD_Data, HolidaysList, 0);
}

void WT_ShowPickerDate(CDateTimeCtrl& picker, std::int64_t day) {
  SYSTEMTIME st{};
  // A day that cannot be converted to local time is shown as empty, like 0.
  if (day == 0 || !LocalTime64(day, &st)) {
    picker.SetFormat(kBlank);
    return;
  }
  st.wHour = st.wMinute = st.wSecond = st.wMilliseconds = 0;
  picker.SetTime(&st);
  // The null format brings back the control's default one; without it a picker blanked earlier
  // would go on hiding its date.
  picker.SetFormat(nullptr);
}

std::int64_t WT_PickerDate(CDateTimeCtrl& picker) {
  // The text is tested before the time because a blank format only hides the date: the control
  // still holds one, and GetTime would return it.
  if (picker.GetWindowTextW() == kBlank) return 0;
  SYSTEMTIME st{};
  if (picker.GetTime(&st) != static_cast<DWORD>(GDT_VALID)) return 0;
  const std::int64_t t = WT_MakeDate(st.wDay, st.wMonth, st.wYear);
  // A date that WT_MakeDate answers with a negative number is stored as an empty slot.
  return t < 0 ? 0 : t;
}

BEGIN_MESSAGE_MAP(cDlg_Holidays, cDlg_Form)
ON_BN_CLICKED(IDC_BTTN_HD_SAVE, OnBnClickedButtonSave)
END_MESSAGE_MAP()

cDlg_Holidays::cDlg_Holidays() : cDlg_Form(IDD_DLG_HOLIDAYS, nullptr) {}
cDlg_Holidays::~cDlg_Holidays() = default;

void cDlg_Holidays::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  for (int i = 0; i < WT_HOLIDAYS; ++i) DDX_Control(pDX, IDC_HOLIDAY_FIRST + i, m_Picker[i]);
  DDX_Control(pDX, IDC_BTTN_HD_SAVE, m_BttnSave);
}

BOOL cDlg_Holidays::OnInitDialog() {
  // The theme's colours (the constructor ran before the theme was set up).
  m_clr_Bk = Layout.clr_Dlg_Detail_bck;
  m_phBr_Bk = &Layout.hBr_Detail;
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  for (int i = 0; i < WT_HOLIDAYS; ++i) WT_ShowPickerDate(m_Picker[i], HolidaysList[i]);
  return TRUE;
}

BOOL cDlg_Holidays::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
  // A null header gives -1 and an id below the first picker a negative number, so both fall
  // through to the base class.
  const int i = nm ? static_cast<int>(nm->idFrom) - IDC_HOLIDAY_FIRST : -1;
  if (i >= 0 && i < WT_HOLIDAYS) {
    // A chosen date is shown; a typed text leaves the slot empty.
    if (nm->code == DTN_DATETIMECHANGE) {
      m_Picker[i].SetFormat(nullptr);
      return TRUE;
    }
    // The control sends this for typed text because kPicker has DTS_APPCANPARSE.
    if (nm->code == DTN_USERSTRINGW) {
      m_Picker[i].SetFormat(kBlank);
      return TRUE;
    }
  }
  return cDlg_Form::OnNotify(wParam, lParam, pResult);
}

void cDlg_Holidays::OnBnClickedButtonSave() {
  // The pickers go into the list first because WriteHD stores HolidaysList, not the page.
  for (int i = 0; i < WT_HOLIDAYS; ++i) HolidaysList[i] = WT_PickerDate(m_Picker[i]);
  if (!WriteHD()) MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
}
