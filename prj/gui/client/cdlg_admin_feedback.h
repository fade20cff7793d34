// cDlg_Admin_FeedBack: the log export page of the settings bar (dialog 288). It packs the
// files of the work folder's Log folder created within a period of days into one ZIP file,
// whose top entry is the folder "_Vestral_" with the copies in it, so that the logs of a
// problem period can be handed on. The copies are gathered in a private temporary folder
// (platform/fs TempFolder) that goes again after the archive is written. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/fs/find.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/exedit.h"

enum : UINT {
  IDD_DLG_ADMIN_FEEDBACK = 288,
  IDC_FEEDBACK_FROM = 1352,
  IDC_FEEDBACK_TO = 1353,
  IDC_FEEDBACK_SAVE = 1382,
  IDC_FEEDBACK_CAPTION = 1294,
};

constexpr const char* LOG_ARCHIVE_DIR = "_Vestral_";  // the archive's top entry

// The archive's name: kept when it ends in ".zip" (exactly); otherwise a three-letter
// extension (".ZIP" too) or a final dot is replaced by ".zip", or ".zip" is appended.
std::u16string LogZipName(std::u16string name);
// The period as file times (100 ns since 1601, UTC): from the start day's local midnight
// to the end day's plus 86 400 s; an end of day 0 and month 0 is the start day.
void LogExportPeriod(int day1, int month1, int year1, int day2, int month2, int year2, ULONGLONG* from,
                     ULONGLONG* to);
// The names of the listed entries created within [from, to) that are not folders; the
// folders of the period go to `skipped` (when given).
std::vector<std::string> LogFilesInPeriod(const std::vector<DirEntry>& entries, ULONGLONG from, ULONGLONG to,
                                          std::vector<std::string>* skipped);

class cDlg_Admin_FeedBack : public cDlg_Form {
 public:
  cDlg_Admin_FeedBack();
  ~cDlg_Admin_FeedBack() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnBnClickedButtonSaveSettings();
  // The export into that archive (the name already normalised); true when it was written.
  bool ExportTo(const std::u16string& zipPath);

  cExEdit m_EditFrom, m_EditTo;
  cExBttn m_BttnSave;
  cCaption m_Caption;

  DECLARE_MESSAGE_MAP()
};

extern cDlg_Admin_FeedBack Dlg_Admin_FeedBack;
