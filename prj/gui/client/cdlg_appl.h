// cDlg_Appl: the main window of Wardesk, open for the whole run. A borderless modal dialog
// over the desktop's work area with a painted title bar (icon, title, the user's login on
// a button, minimise and close), a column of six main-menu image buttons on the left and
// a work area on the right in which one menu page is shown at a time. Its first show runs
// the start-up (server, greeting, login, database version); it shows the buttons the
// user's rights allow; a timer-queue timer keeps the server link alive; its destruction
// stops the fingerprint helper and closes the server link.
#pragma once

#include <cstdint>

#include "platform/kernel/timer_queue.h"
#include "platform/ui/dialog.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"

enum : UINT {
  IDD_APPL_DIALOG = 152,
  IDC_BTTN_ADMIN = 1065,
  IDC_BTTN_HW_CNFG = 1069,
  IDC_BTTN_PAC = 1073,
  IDC_BTTN_EVNTS = 1075,
  IDC_BTTN_MRV = 1077,
  IDC_BTTN_HW_CNTRL = 1079,
  IDC_BTTN_LOGIN = 1181,
  IDC_BTTN_MINIMIZE = 1183,
  IDC_BTTN_CLOSE = 1185,
  IDR_MAINFRAME = 128,
};

constexpr UINT WM_APPL_START = WM_APP;
constexpr DWORD KEEP_ALIVE_DUE_MS = 300000;
constexpr DWORD KEEP_ALIVE_PERIOD_MS = 600000;
constexpr std::int64_t KEEP_ALIVE_QUIET_S = 60;  // events more often than this: no PING
constexpr int NUM_OF_MAIN_MENU = 6;

struct T_MAIN_MENU_BTTN {
  cImgBttn* pBttn;
  std::int32_t IconId;   // not used by the window
  WCHAR ImgPath[260];    // relative to the program's folder
  std::int32_t x, y, w, h;
  BYTE bShown;
};
extern T_MAIN_MENU_BTTN MainMenu[NUM_OF_MAIN_MENU + 1];
// The page each entry opens, its dialog and its creation kind.
struct T_MAIN_MENU_PAGE {
  cDlg_Form* pPage;
  UINT IDD;
  INT Kind;
};
extern const T_MAIN_MENU_PAGE MainMenuPage[NUM_OF_MAIN_MENU];

class cDlg_Appl : public CDialog {
 public:
  explicit cDlg_Appl(CWnd* parent = nullptr);
  ~cDlg_Appl() override;

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

  void OnPaint();
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);
  void OnDestroy();
  void OnTimer(UINT_PTR id);
  LRESULT OnApplStart(WPARAM, LPARAM);
  void OnBnClickedMinimize();
  void OnBnClickedClose();
  void OnBnClickedChangeUser();
  void ShowMenuPage(int entry);
  void OnBnClickedAdmin() { ShowMenuPage(0); }
  void OnBnClickedHW_Cnfg() { ShowMenuPage(1); }
  void OnBnClickedPAC() { ShowMenuPage(2); }
  void OnBnClickedEvnts() { ShowMenuPage(3); }
  void OnBnClickedHW_Cntrl() { ShowMenuPage(4); }
  void OnBnClickedMRV() { ShowMenuPage(5); }

  void StartUp();
  void ArrangeMenuBttns();
  void InitEvntWnds();
  void ApplyRights();
  void LayoutMenuBttns(INT textW);
  void FitTitle();
  void CloseCurrPage();

  cExBttn m_BttnLogin;
  CMFCButton m_BttnMin, m_BttnClose;
  INT m_cyTitle = 0;
  INT m_xMenuRight = 0;
  INT m_xTitleEnd = 0;      // the title's room ends here, before the login button
  HFONT m_hTitleText = nullptr;  // the title font, or a smaller one where the title would not fit
  bool m_bTitleWraps = false;    // the title is broken between its words
  INT m_cyTitleText = 0;         // the height of its lines then
  INT m_cxWnd = 0, m_cyWnd = 0;

  DECLARE_MESSAGE_MAP()
};

extern cDlg_Appl* pDlg_Appl;
extern cDlg_Form* pCurrPage;
extern cImgBttn* pCurrBttn;
extern INT PageW, PageH;

// Ends the main dialog with 0 when it exists, else quits the message loop.
void CloseAppl();
bool IsApplWnd();
// The main window is gone or its end was asked for: the start-up goes no further.
bool ApplEnding();
// The keep-alive timer's callback (a timer-queue thread): a PING when connected and no
// event came for KEEP_ALIVE_QUIET_S seconds. Woken and left at once when the window goes.
void KeepAliveTimerProc(void* ctx, BOOLEAN fired);
// Whether a keep-alive is due now, by the process clock.
bool KeepAliveDue();

// The start-up's way to the server, begun on a thread of its own before the main window is
// built, so that it runs while the window is built and shown: PING and HELLO to the
// configured server, the database attachment and, on the server's computer, the login's
// first-run check. The boxes it would show wait for the GUI thread (cHeldBoxes). GUI thread,
// after InitThrdFunct; false when the thread could not start (the start-up then goes its way
// itself).
bool StartServerLink();
// The main window's start-up: waits for that way (painting meanwhile), shows its held boxes
// in order and tells whether the server and the database were reached; *pAdmin gets the
// first-run check's answer (ADMIN_CHECK_NOW when it was not made). Without StartServerLink
// it goes the way itself, here.
bool JoinServerLink(int* pAdmin);
// The window goes before its start-up ran: waits for the way to end and drops its boxes.
void EndServerLink();
