// cDlg_Admin_SW_Settings: the general settings page of the settings bar (dialog 175). Its
// upper frame holds the settings of the whole system, kept in the database: the deviation
// types editor, the export and import of the overlap rules (a "vestral-wtd-rules-1" JSON
// text of at most 30 000 bytes), how many earlier months may still be edited
// (WT_EDIT_MONTHS) and whether deviations carry times of day in the report (WT_WTD_TIME).
// Its lower frame holds this workstation's fingerprint-scanner flag (UseFP of Client\ccnfg).
// Every change is stored at once; a failed store puts the control back. GUI thread only.
#pragma once

#include <string>
#include <string_view>

#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/excombobox.h"

enum : UINT {
  IDD_DLG_ADMIN_SW_SETTINGS = 175,
  IDC_SET_CAPTION_SYSTEM = 1294,
  IDC_SET_CAPTION_WS = 1295,
  IDC_SET_FRAME_SYSTEM = 1296,
  IDC_SET_FRAME_WS = 1297,
  IDC_SET_WTD_TYPES = 1508,
  IDC_SET_RULES_EXPORT = 1509,
  IDC_SET_RULES_IMPORT = 1510,
  IDC_SET_EDIT_MONTHS = 1511,
  IDC_SET_WTD_TIME = 1537,
  IDC_SET_USE_FP = 1470,
};

constexpr std::size_t WTD_RULES_FILE_MAX = 30000;  // bytes of an overlap-rules file

// The entry of "Правка задним числом" for a stored WT_EDIT_MONTHS value (-1: no row) and back.
inline int EditMonthsEntry(int months) { return months + 1; }
inline int EditMonthsValue(int entry) { return entry - 1; }

enum RULES_FILE_CHECK { RULES_FILE_OK = 0, RULES_FILE_TOO_BIG = 1, RULES_FILE_NOT_UTF8 = 2 };
// Whether the text is UTF-8 in the strict sense: no overlong forms, no surrogates, nothing
// above U+10FFFF, no cut sequence.
bool IsStrictUtf8(std::string_view text);
// The bytes read from a rules file, at most one more than the limit: too big, or (a leading
// byte-order mark removed from `text`) a NUL or not strict UTF-8, or fine.
RULES_FILE_CHECK CheckRulesFileText(std::string& text);
// The export's file name: ".json" appended unless it ends in ".json" in any letter case.
std::u16string RulesJsonName(const std::u16string& name);

class cDlg_Admin_SW_Settings : public cDlg_Form {
 public:
  cDlg_Admin_SW_Settings();
  ~cDlg_Admin_SW_Settings() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);
  void OnSelChangeEditMonths();
  void OnBnClickedWtdTime();
  void OnBnClickedUseFP();
  void OnBnClickedTypes();
  void OnBnClickedRulesExport();
  void OnBnClickedRulesImport();
  // The export and import with the file chosen (the buttons ask for it first).
  bool ExportRulesTo(const std::u16string& path);
  bool ImportRulesFrom(const std::u16string& path);

  cCaption m_CaptionSystem, m_CaptionWs;
  cFrameS m_FrameSystem, m_FrameWs;
  cExBttn m_BttnTypes, m_BttnExport, m_BttnImport;
  cExComboBox m_ComboMonths;
  int m_EditMonths = -1;  // the stored WT_EDIT_MONTHS value

  DECLARE_MESSAGE_MAP()

 private:
  // The stored text's bytes, or the default rule set for an empty one.
  bool WriteRulesFile(const std::u16string& path, std::string text);
};

extern cDlg_Admin_SW_Settings Dlg_Admin_SW_Settings;
