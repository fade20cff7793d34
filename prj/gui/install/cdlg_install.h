// The install dialog of Install (dialog 101): the user chooses the install type (full
// installation or update), for a full installation the computer type and three options, and
// presses Start, which runs the whole installation or update (OnStart): the choices checked,
// the busy bar, the running-program check, the folders and the library, the library's
// command, the result box, and after success the programs started as the desktop user.
// Its opening sets up the log beside the program file, the program's folder as the current
// folder, the theme, the message-box pictures, the icons and the title; its closing gives back
// the marks, merges the library's last log lines and closes the log.
#pragma once

#include <cstdint>
#include "platform/ui/dialog.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/install/inst_window.h"

enum : UINT {
  IDD_INSTALL = 101,
  IDR_INSTALL_PAYLOAD = 106,
  IDC_INST_SERVER = 1002,
  IDC_INST_CLIENT = 1003,
  IDC_INST_FULL = 1004,
  IDC_INST_UPDATE = 1005,
  IDC_INST_LINK = 1006,
  IDC_INST_AUTOSTART = 1007,
  IDC_INST_RUNAFTER = 1008,
  IDC_INST_PLACE_CAPTION = 1010,
  IDC_INST_OPTIONS_CAPTION = 1011,
  IDC_INST_TYPE_CAPTION = 1012,
  IDC_INST_SERVER_LABEL = 1013,
  IDC_INST_CLIENT_LABEL = 1014,
  IDC_INST_FULL_LABEL = 1016,
  IDC_INST_UPDATE_LABEL = 1017,
  IDC_INST_START = 1018,
  IDC_INST_BANNER = 1021,
};

// The system's version, shown in the title and written to the uninstall entry after an update.
extern const WCHAR INSTALL_VERSION[];
extern const WCHAR INSTALL_TITLE[];

// The choices: install type 0 none, 1 full installation, 2 update; computer type 0 none,
// 1 server computer, 2 client computer; the three options as the boxes last said.
extern std::int32_t InstType;
extern std::int32_t CompType;
extern bool IsLink;
extern bool IsAutoStart;
extern bool IsRunAfter;
// The controls that follow the install type, zero-ended, and whether they are enabled now.
// The computer-type radio buttons follow their labels.
extern const UINT InstCntrls[];
extern bool InstCntrlsEnabled;
// The last installation or update of this run failed: Install ends with a non-zero status.
extern bool InstallFailed;
// Back to the state of a program that has just started (tests).
void ResetInstallChoices();

// The uninstall entry's version set to INSTALL_VERSION through the registry store; a missing
// key is logged and not created.
void UpdateDisplayVersion();

class cDlg_Install : public cInstDialog {
 public:
  explicit cDlg_Install(CWnd* parent = nullptr);

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);
  void OnFullInstall();
  void OnUpdateOnly();
  void OnFullLabel();
  void OnUpdateLabel();
  void OnServerComp();
  void OnClientComp();
  void OnServerLabel();
  void OnClientLabel();
  void OnLinkBox();
  void OnAutoStartBox();
  void OnRunAfterBox();
  void OnStart();

  // The full installation of one computer type behind a busy bar of its own over Start.
  bool InstallOnServer(bool link, bool autoStart, bool runAfter);
  bool InstallOnClient(bool link, bool autoStart, bool runAfter);
  bool InstallOn(std::int32_t client, bool link, bool autoStart, bool runAfter);
  void EnableInstCntrls(bool enable);
  void Redraw(UINT first, UINT second);

  cExBttn m_BttnStart;     // 1018
  cCaption m_CaptPlace;    // 1010
  cCaption m_CaptOptions;  // 1011
  cCaption m_CaptType;     // 1012

  DECLARE_MESSAGE_MAP()
};
