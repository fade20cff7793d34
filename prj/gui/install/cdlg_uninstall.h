// The dialog of UnInstall (dialog 102): a picture and one button, which removes the system:
// the running-program check, the folder names and the library's load, the library's
// uninstall command, a closing box and the end. Its opening and closing are the install
// dialog's, with its own log (UnInstall.log beside the program file, new at every start) and
// title.
#pragma once

#include <cstdint>
#include "platform/ui/dialog.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/install/inst_window.h"

enum : UINT { IDD_UNINSTALL = 102, IDC_UNINST_BANNER = 1021, IDC_UNINST_START = 1018 };

extern const WCHAR UNINSTALL_TITLE[];

// The uninstaller's folder preparation (the installer's argument, not used): DataPath and
// InstPath formed, nothing created, the library loaded (command 0 only). False when a known
// folder cannot be had or a name does not fit, or when the library does not load.
bool InitUnInstall(std::int32_t resId);

class cDlg_UnInstall : public CDialog {
 public:
  explicit cDlg_UnInstall(CWnd* parent = nullptr);
  ~cDlg_UnInstall() override;

  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void OnPaint();
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnStart();

  cExBttn m_BttnStart;  // 1018
  HICON m_hIcon = nullptr;
  int m_cxIcon = 0, m_cyIcon = 0;

  DECLARE_MESSAGE_MAP()
};
