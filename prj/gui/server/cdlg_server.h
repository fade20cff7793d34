// The control window of Server (dialog 101): its start-up runs the server's whole start
// (work folders, log, sockets library, Server\ccnfg, database path, engine temporary folders,
// schema update, theme) and starts the core; its destruction stops the core. While the core
// runs the window minimises itself 1.5 s after the start and lists the log lines the core
// mirrors to it; when the stored state or a failure keeps the core from running it stays up
// with a short reason. Its two buttons export and import the whole configuration.
//
// Long work of the buttons (gfix, file copies, the archive, the devices' new address) runs on
// a helper thread while this thread waits painting the windows (the busy bar moves); the
// message boxes of that work are shown here, in order, while the helper waits for them.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include "platform/ui/dialog.h"
#include "platform/ui/listctrls.h"

enum : UINT {
  IDD_SERVER_DIALOG = 101,
  IDC_SRV_LOG_LIST = 1002,
  IDC_SRV_STATE_TEXT = 1003,
  IDC_BTTN_LOAD_FROM_FILE = 1055,
  IDC_BTTN_SAVE_TO_FILE = 1329,
};

constexpr int SRV_LOG_LIST_MAX = 100;      // lines kept in the list
constexpr UINT SRV_MINIMIZE_MS = 1500;     // the first timer tick
constexpr UINT SRV_QUIT_MS = 900000;       // the end after an export
constexpr UINT WM_SRV_LOG_LINE = WM_APP + 0x31;  // lines mirrored from other threads wait

// The title the start-up sets.
extern const WCHAR SRV_TITLE[];

// The list of log lines; it never draws a focus rectangle.
class cLogList : public CListBox {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Appends a line (the oldest goes beyond SRV_LOG_LIST_MAX) and keeps the newest in view.
  void AddLine(const std::u16string& line);
};
extern cLogList LogList;

class cDlg_Server : public CDialog {
 public:
  explicit cDlg_Server(CWnd* parent = nullptr);
  ~cDlg_Server() override;

  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Enter and Escape ask as the close does: the server stops only when confirmed.
  void OnOK() override;
  void OnCancel() override;

  LRESULT OnSysCommand(WPARAM id, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  void OnSize(UINT type, int cx, int cy);
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);
  LRESULT OnLogLine(WPARAM, LPARAM);
  void OnBnClickedButtonLoadFromFile();
  void OnBnClickedButtonSaveToFile();

  void ShowStopText(const WCHAR* text);  // in large type, the list hidden
  void ShowStateText(const WCHAR* text);  // in normal size, the list stays
  void ShowHwPortError();
  void FitLogList();
  void CenterStateText();
  // The close question: Yes ends the window (the core stops), No minimises it.
  void AskStop();

  UINT_PTR TimerId() const { return static_cast<UINT_PTR>(m_hWnd); }

  CButton m_BttnLoad;  // 1055 import
  CButton m_BttnSave;  // 1329 export
  bool m_bStopped = false;   // the core does not run for a reason the window shows
  bool m_bDbNewer = false;   // the schema check found the database newer: the core is left alone
  bool m_bStarted = false;   // the start-up got past the sockets library
  HFONT m_hStopFont = nullptr;

  DECLARE_MESSAGE_MAP()
};

// The control window while it exists (the quit timer checks it).
extern cDlg_Server* pDlg_Server;

// Set (from a signal handler) to stop the server as a confirmed close does; the window looks
// for it every quarter second.
// SIGINT, SIGTERM and SIGHUP stop the server as a confirmed close, also while a box or a
// dialog is up (platform/ui/stop_signals.h); set again after the database client, which
// installs handlers of its own, has attached. Needs the application.
void InstallSrvStopSignals();

// The quit timer's procedure: ends the program (the modal loop ends, the window is destroyed
// as on closing).
void QuitTimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);

// Runs `work` on a helper thread while this (the window's) thread paints and shows the
// message boxes the work asks for; the work's result. Boxes of the configuration export and
// import, the database layer and the devices go through it while it runs.
bool RunPumping(const std::function<bool()>& work);
