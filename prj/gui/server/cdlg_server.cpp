// The control window of Server (see cdlg_server.h): dialog 101, its start-up order, the
// stop texts, the timers, the close question and the export and import buttons.
#include "prj/gui/server/cdlg_server.h"

#include <atomic>
#include <csignal>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "platform/net/winsock.h"
#include "platform/ui/stop_signals.h"
#include "platform/ui/ui_app.h"
#include "prj/data/funct_dlg.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/funct/u_db.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/server/cdlg_serverip.h"
#include "prj/hw/inc/dev_data.h"
#include "prj/hw/inc/dev_sockets.h"
#include "prj/server/f_dataexch.h"
#include "prj/server/f_server.h"
#include "prj/server/f_server_core.h"
#include "prj/server/hw_cmd.h"
#include "prj/server/srv_startup.h"
#include "prj/server/u_impexp.h"

// Runs the server's control window and ties the core to it. OnInitDialog opens the log, sets the
// hooks through which other modules list lines and show boxes, then starts the core or shows why
// it stays stopped; DestroyWindow takes this down again. Log lines go into a locked queue, and a
// posted message makes the window's thread move them to the list. The export and import buttons
// give their long work to RunPumping, whose helper thread hands its boxes back through one locked
// slot. srvCnfg.State records how an export or import ended and is checked first at start-up.
const WCHAR SRV_TITLE[] = u"Сервер VESTRAL ЛИРНАС ver. 2.1.3.0";

cLogList LogList;
cDlg_Server* pDlg_Server = nullptr;

namespace {

// Messages of the list's focus display (not part of the layer's tables).
namespace uis {
constexpr UINT WM_UPDATEUISTATE = 0x0128;
constexpr WORD UIS_SET = 1;
constexpr WORD UISF_HIDEFOCUS = 1;
}  // namespace uis

// There is no sizing border: the operator changes the size by minimising, maximising or restoring,
// and OnSize then lays the window out again.
constexpr DWORD kDlgStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT;
constexpr DWORD kBttn = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP;

const DLGTEMPLATE_T kServerDlg{
    IDD_SERVER_DIALOG, 0, 0, 446, 233, kDlgStyle, 0, "Microsoft Sans Serif", 11, "VESTRAL ACS Server",
    {{"ListBox", IDC_SRV_LOG_LIST, "", 1, 30, 443, 202,
      LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 0},
     {"Button", IDC_BTTN_LOAD_FROM_FILE, "Импорт конфигурации из файла", 151, 6, 139, 11, kBttn, 0},
     {"Button", IDC_BTTN_SAVE_TO_FILE, "Экспорт конфигурации в файл", 298, 6, 139, 11, kBttn, 0},
     {"Static", IDC_SRV_STATE_TEXT, "Данные экспортированы.\r\nСервер остановлен.", 8, 3, 132, 26, SS_LEFT, 0}}};
struct Templates {
  // Runs during static initialisation. kServerDlg must stay above it, since the objects of one
  // file are built in the order they are written.
  Templates() { ui::RegisterDialogTemplate(&kServerDlg); }
} kTemplates;


const WCHAR TXT_STOPPED_EXPORTED[] = u"Сервер остановлен.\r\nДанные экспортированы.";
const WCHAR TXT_STOPPED_IMPORT_ERR[] = u"Сервер остановлен.\r\nОшибка импорта данных.";
const WCHAR TXT_STOPPED_DB_NEWER[] = u"Сервер остановлен.\r\nБаза новее программы.";
const WCHAR TXT_STOPPED_DB_ERR[] = u"Сервер остановлен.\r\nОшибка БД.";
const WCHAR TXT_SCHEMA_NOT_UPDATED[] = u"Схема базы не обновлена.\r\nПодробности в журнале.";
const WCHAR TXT_INFO[] = u"Информация";
const WCHAR TXT_ATTN[] = u"Внимание";
const WCHAR TXT_USER_ERR_CAPTION[] = u"Ошибка пользователя";
const WCHAR TXT_SYS_ERR_CAPTION[] = u"Системная ошибка";
// The embedded nulls part the shown name from the pattern and end the list, so code that stops at
// the first null would see the name only.
const WCHAR TXT_ZIP_FILTER[] = u"zip files\0*.zip*;\0\0";

// ---- the log list's lines from other threads --------------------------------------------

std::mutex g_LinesMtx;
std::deque<std::u16string> g_Lines;
// Null before OnInitDialog sets it and again after DestroyWindow; SrvLogListLine drops lines that
// come while it is null.
std::atomic<HWND> g_LogWnd{0};

void SrvLogListLine(const char* line) {
  const HWND h = g_LogWnd.load();
  if (!h || !line) return;
  {
    std::lock_guard<std::mutex> hold(g_LinesMtx);
    // The queue holds its own converted copy, so the caller's buffer need not outlive the call.
    // The message posted afterwards carries no data and only tells the window to look in the
    // queue.
    g_Lines.push_back(Utf16FromUtf8(line));
  }
  ::PostMessage(h, WM_SRV_LOG_LINE, 0, 0);
}

// ---- boxes of work that runs on the helper thread ----------------------------------------

struct BOX_RQST {
  int Kind;
  std::u16string Caption, Text, Hint;
  // Or() turns a null hint into an empty string, so this flag keeps the difference and RunPumping
  // can pass null on to MsgBox.
  bool HasHint;
};
std::mutex g_PumpMtx;
std::condition_variable g_PumpCv;
// The single slot for a waiting box, guarded by g_PumpMtx together with g_PumpBoxShown.
std::optional<BOX_RQST> g_PumpBox;
bool g_PumpBoxShown = false;
std::atomic<bool> g_Pumping{false};

const WCHAR* Or(const WCHAR* s) { return s ? s : u""; }

// The box function of the core's modules: on this thread at once; from RunPumping's helper
// thread handed to this thread, which shows it while the helper waits; from any other
// thread the text goes to the log only (nobody may touch a window there).
void SrvMsgBox(int kind, const WCHAR* caption, const WCHAR* text, const WCHAR* hint) {
  if (ui::IsGuiThread()) {
    MsgBox(kind, caption, text, hint);
    return;
  }
  if (!g_Pumping) {
    LOG_TXTW(Or(text));
    return;
  }
  std::unique_lock<std::mutex> hold(g_PumpMtx);
  g_PumpBox = BOX_RQST{kind, Or(caption), Or(text), Or(hint), hint != nullptr};
  g_PumpBoxShown = false;
  // Releases g_PumpMtx while waiting, so RunPumping can take the request. The flag, cleared just
  // above, guards against a wake-up without cause: the work goes on only after its box has been
  // closed.
  g_PumpCv.wait(hold, [] { return g_PumpBoxShown; });
}

std::u16string W(const std::string& utf8) { return Utf16FromUtf8(utf8); }

}  // namespace

// Call it on the window's thread. The work must not touch windows itself; its boxes come back
// through SrvMsgBox. Variables the work captures by reference stay valid, because the helper is
// joined before the return.
bool RunPumping(const std::function<bool()>& work) {
  std::atomic<bool> done{false};
  bool result = false;
  // Set before the thread starts, so that even the first box of the work is handed over instead of
  // going to the log only.
  g_Pumping = true;
  std::thread helper([&] {
    result = work();
    // Must follow the write of result: the loop may end as soon as it sees this flag.
    done = true;
  });
  {
    ui::BlockedScope scope;
    for (;;) {
      ui::WaitPumping(
          [&] {
            std::lock_guard<std::mutex> hold(g_PumpMtx);
            return done.load() || g_PumpBox.has_value();
          },
          200);
      std::optional<BOX_RQST> rq;
      {
        std::lock_guard<std::mutex> hold(g_PumpMtx);
        // The swap empties the slot under the lock; the box is then shown with the lock free, as
        // it may stay open for as long as the operator likes.
        rq.swap(g_PumpBox);
      }
      if (rq) {
        MsgBox(rq->Kind, rq->Caption.c_str(), rq->Text.c_str(), rq->HasHint ? rq->Hint.c_str() : nullptr);
        {
          std::lock_guard<std::mutex> hold(g_PumpMtx);
          g_PumpBoxShown = true;
        }
        g_PumpCv.notify_all();
        // After a box the loop waits again, since the work has only now been let go on and may ask
        // for another one.
        continue;
      }
      if (done) break;
    }
  }
  helper.join();
  g_Pumping = false;
  return result;
}

// ---- the log list ------------------------------------------------------------------------

LRESULT cLogList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Whatever change of the focus display was sent, the list receives "set, hide focus" (action in
  // the low word, flag in the high word), so keyboard use in the dialog cannot bring the rectangle
  // back.
  if (message == uis::WM_UPDATEUISTATE) wParam = MAKEWPARAM(uis::UIS_SET, uis::UISF_HIDEFOCUS);
  return CListBox::WindowProc(message, wParam, lParam);
}

void cLogList::AddLine(const std::u16string& line) {
  if (!IsWindow()) return;
  while (GetCount() >= SRV_LOG_LIST_MAX) DeleteString(0);
  AddString(line.c_str());
  RECT rc;
  GetClientRect(&rc);
  const int h = GetItemHeight(0);
  const int shown = h > 0 ? (rc.bottom - rc.top) / h : 1;
  const int top = GetCount() - (shown > 0 ? shown : 1);
  SetTopIndex(top > 0 ? top : 0);
}

// ---- the control window --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(cDlg_Server, CDialog)
ON_MESSAGE(WM_SYSCOMMAND, OnSysCommand)
ON_WM_TIMER()
ON_BN_CLICKED(IDC_BTTN_LOAD_FROM_FILE, OnBnClickedButtonLoadFromFile)
ON_BN_CLICKED(IDC_BTTN_SAVE_TO_FILE, OnBnClickedButtonSaveToFile)
ON_WM_SIZE()
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_SRV_LOG_LINE, OnLogLine)
END_MESSAGE_MAP()

cDlg_Server::cDlg_Server(CWnd* parent) : CDialog(IDD_SERVER_DIALOG, parent) {}

cDlg_Server::~cDlg_Server() {
  if (pDlg_Server == this) pDlg_Server = nullptr;
  if (m_hStopFont) DeleteObject(m_hStopFont);
}

void cDlg_Server::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BTTN_LOAD_FROM_FILE, m_BttnLoad);
  DDX_Control(pDX, IDC_BTTN_SAVE_TO_FILE, m_BttnSave);
}

BOOL cDlg_Server::OnInitDialog() {
  CDialog::OnInitDialog();
  pDlg_Server = this;
  pMainDlg = this;
  LogList.SubclassDlgItem(IDC_SRV_LOG_LIST, this);
  g_LogWnd = m_hWnd;  // the lines are added by this window, on its thread
  FitLogList();
  LogList.SendMessage(uis::WM_UPDATEUISTATE, MAKEWPARAM(uis::UIS_SET, uis::UISF_HIDEFOCUS), 0);

  InitWorkDirs_Server();
  LogOpen(u"Server.log", true);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    LOG_WSA("WSAStartup", 0, 0);
    // m_bStarted is still false here, so DestroyWindow skips the core, the hooks and WSACleanup.
    return FALSE;
  }
  m_bStarted = true;
  InstallAssertBox();
  // The hooks are in place before the settings are loaded and the schema is updated, so that
  // messages of those steps can already reach the operator.
  DB_SetMsgBox(SrvMsgBox);
  ImpExp_SetMsgBox(SrvMsgBox);
  pSrvLogListFn = SrvLogListLine;

  LoadSrvCnfg();
  MakeDbPath();
  SetSrvInstallPaths();
  CheckFbTempDir();
  // The result steers the rest: 3 means the database is newer and the core must not start; 2 means
  // the schema was not updated, yet the core still starts and the window says so.
  const int r = UpdateDbSchema();
  // The database client installs its own SIGINT and SIGTERM handlers when the engine first
  // attaches (they end the process without a stop of the core): ours again after each step
  // that may attach first. (Every box and dialog sets them again before it waits, too.)
  InstallSrvStopSignals();
  InitEvntTexts();
  Layout.Load(WorkPath);
  LoadInfoIcons();
  LOG_MSSG("State: %u", static_cast<unsigned>(srvCnfg.State));

  // The stored state is tested before the schema result. After an export or a failed import the
  // import button stays enabled, as a successful import returns the server to the normal state; a
  // newer database disables both buttons.
  if (srvCnfg.State == SRV_STATE_EXPORTED) {
    m_BttnSave.EnableWindow(FALSE);
    ShowStateText(TXT_STOPPED_EXPORTED);
    m_bStopped = true;
  } else if (srvCnfg.State == SRV_STATE_IMPORT_ERR) {
    m_BttnSave.EnableWindow(FALSE);
    ShowStateText(TXT_STOPPED_IMPORT_ERR);
    m_bStopped = true;
  } else if (r == 3) {
    m_bDbNewer = true;
    m_BttnLoad.EnableWindow(FALSE);
    m_BttnSave.EnableWindow(FALSE);
    ShowStopText(TXT_STOPPED_DB_NEWER);
    m_bStopped = true;
  } else {
    const int t = InitServer();
    InstallSrvStopSignals();
    // A port that cannot be had is reported but does not count as a stop: m_bStopped stays false
    // and the window still minimises itself.
    if (t == INIT_SERVER_HW_PORT) ShowHwPortError();
    if (t == INIT_SERVER_DB) {
      ShowStateText(TXT_STOPPED_DB_ERR);
      m_bStopped = true;
    } else if (r == 2) {
      ShowStateText(TXT_SCHEMA_NOT_UPDATED);
    }
  }

  // The minimise and quit timers share one id, the window handle, so setting one replaces the
  // other.
  SetTimer(TimerId(), SRV_MINIMIZE_MS, nullptr);
  SetWindowText(SRV_TITLE);
  return TRUE;
}

BOOL cDlg_Server::DestroyWindow() {
  if (m_bStarted) {
    // The core is stopped while the log and box hooks and the sockets library are still there;
    // they are taken away only afterwards.
    if (!m_bDbNewer) FreeServer();
    FP_SlotsClose();
    pSrvLogListFn = nullptr;
    g_LogWnd = 0;
    ImpExp_SetMsgBox(nullptr);
    DB_SetMsgBox(nullptr);
    WSACleanup();
    // Makes a second call skip the shutdown, so WSACleanup runs once for the one successful
    // WSAStartup.
    m_bStarted = false;
  }
  if (pMainDlg == this) pMainDlg = nullptr;
  return CDialog::DestroyWindow();
}

void cDlg_Server::AskStop() {
  const INT_PTR r = MsgBoxYesNo(TXT_ATTN, u"Вы действительно хотите остановить сервер?",
                                u"Для его запуска может потребоваться новый вход в систему.", u"Отмена", u"Остановить");
  // This only ends the modal loop; the core is stopped in DestroyWindow. Any answer but IDOK
  // leaves the server running.
  if (r == IDOK) EndDialog(IDCANCEL);
  else ShowWindow(SW_SHOWMINIMIZED);
}

void cDlg_Server::OnOK() { AskStop(); }
void cDlg_Server::OnCancel() { AskStop(); }

LRESULT cDlg_Server::OnSysCommand(WPARAM id, LPARAM) {
  // The system uses the low four bits of the command itself, so they are masked off: 0xF063 still
  // counts as SC_CLOSE (0xF060).
  if ((id & 0xFFF0) == SC_CLOSE) {
    AskStop();
    return 0;
  }
  return Default();
}

LRESULT cDlg_Server::OnLogLine(WPARAM, LPARAM) {
  std::deque<std::u16string> lines;
  {
    std::lock_guard<std::mutex> hold(g_LinesMtx);
    // Takes all waiting lines at once, so later messages may find the queue empty. The lock is
    // dropped before the list is touched: a line logged by this thread meanwhile would lock the
    // same mutex again.
    lines.swap(g_Lines);
  }
  for (const std::u16string& l : lines) LogList.AddLine(l);
  return 0;
}

void QuitTimerProc(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  // Acts only for the living control window and its own timer; a late tick for another window or
  // id is ignored.
  if (!pDlg_Server || hwnd != pDlg_Server->m_hWnd || id != pDlg_Server->TimerId()) return;
  ::KillTimer(hwnd, id);
  PostQuitMessage(0);
}

// The layer ends the control window (and whatever box is over it) with IDCANCEL.
void InstallSrvStopSignals() {
  ui::InstallStopSignals([](int) { LOG_MSSG("Server. Остановка по сигналу"); });
}

void cDlg_Server::OnTimer(UINT_PTR id) {
  if (id != TimerId()) return;
  // Timers repeat, so the first tick ends this one. The quit timer set below has its own
  // procedure, and its ticks go to QuitTimerProc, not here.
  KillTimer(id);
  if (!m_bStopped) ShowWindow(SW_SHOWMINIMIZED);
  if (srvCnfg.State == SRV_STATE_EXPORTED) SetTimer(TimerId(), SRV_QUIT_MS, QuitTimerProc);
}

void cDlg_Server::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  FitLogList();
  CenterStateText();
}

HBRUSH cDlg_Server::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (id == IDC_SRV_STATE_TEXT) {
    SetTextColor(dc, Layout.clr_Warning);
    SetBkMode(dc, TRANSPARENT);
  }
  // The stock white brush is also the fallback while the theme has no detail brush; stock objects
  // need no deleting.
  if (id == IDC_SRV_LOG_LIST || kind == CTLCOLOR_LISTBOX) return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  return Layout.hBr_Detail ? Layout.hBr_Detail : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

void cDlg_Server::FitLogList() {
  // A minimised window has no useful client area, and fitting to it would collapse the list.
  if (!LogList.IsWindow() || IsIconic()) return;
  RECT client, rc;
  GetClientRect(&client);
  LogList.GetWindowRect(&rc);
  ScreenToClient(&rc);
  // The left margin is reused on the right and at the bottom. With a client of 900 by 500 and the
  // list at (2, 60), it becomes 896 by 438 and leaves 2 on each of those sides.
  const int w = client.right - 2 * rc.left;
  const int h = client.bottom - rc.left - rc.top;
  LogList.MoveWindow(rc.left, rc.top, w > 0 ? w : 0, h > 0 ? h : 0);
}

void cDlg_Server::CenterStateText() {
  CWnd* text = GetDlgItem(IDC_SRV_STATE_TEXT);
  // Applies only to the large stop text, when the list is hidden; beside a visible list the text
  // keeps its place.
  if (!text || LogList.IsWindowVisible() || !text->IsWindowVisible() || IsIconic()) return;
  RECT client, rcText, rcBttn;
  GetClientRect(&client);
  text->GetWindowRect(&rcText);
  ScreenToClient(&rcText);
  m_BttnSave.GetWindowRect(&rcBttn);
  ScreenToClient(&rcBttn);
  InvalidateRect(&rcText);
  const int h = rcText.bottom - rcText.top;
  // Halves the space left below the buttons: client bottom 500, buttons ending at 40 and a text 60
  // high give 40 + (460 - 60) / 2 = 240, with 200 free above and below.
  const int top = rcBttn.bottom + (client.bottom - rcBttn.bottom - h) / 2;
  text->MoveWindow(0, top, client.right, h);
}

void cDlg_Server::ShowStateText(const WCHAR* text) {
  CWnd* t = GetDlgItem(IDC_SRV_STATE_TEXT);
  if (!t) return;
  t->SetWindowText(text);
  t->ShowWindow(SW_SHOW);
}

void cDlg_Server::ShowStopText(const WCHAR* text) {
  CWnd* t = GetDlgItem(IDC_SRV_STATE_TEXT);
  if (!t) return;
  LogList.ShowWindow(SW_HIDE);
  // Made once and kept until the destructor, because the control goes on using the font.
  if (!m_hStopFont) {
    LOGFONTW lf{};
    if (HFONT f = GetFont()) GetObjectW(f, sizeof lf, &lf);
    // Multiplies before dividing, as 7 / 5 alone would be 1 in integers. The sign, which tells
    // character height from cell height, is kept: -15 becomes -21.
    lf.lfHeight = lf.lfHeight * 7 / 5;
    lf.lfWeight = FW_NORMAL;
    m_hStopFont = CreateFontIndirectW(&lf);
  }
  t->SetFont(m_hStopFont);
  RECT client, rc;
  GetClientRect(&client);
  t->GetWindowRect(&rc);
  ScreenToClient(&rc);
  const int w = rc.right - rc.left;
  const int h = (rc.bottom - rc.top) * 3 / 2;
  t->MoveWindow((client.right - w) / 2, rc.top, w, h);
  t->SetWindowText(text);
  t->ShowWindow(SW_SHOW);
  CenterStateText();
  RedrawWindow();
}

void cDlg_Server::ShowHwPortError() {
  LOG_MSSG("HW port %i is not available. WSA err: %i", HW_CmdPort, HW_CmdSockErr);
  const std::u16string hint =
      HW_CmdSockErr == WSAEADDRINUSE
          ? W(ms_format("Порт UDP %i уже занят другой программой.\r\nПроверьте, не запущен ли второй сервер.", HW_CmdPort))
          : W(ms_format("Порт UDP %i занят или зарезервирован системой.\r\nСписок занятых системой портов: netsh int "
                        "ipv4 show excludedportrange udp",
                        HW_CmdPort));
  MsgBox(INFO_KIND_ERR, TXT_SYS_ERR_CAPTION,
         u"Не удалось занять порт оборудования.\r\nРабота с контроллерами будет недоступна.", hint.c_str());
}

// ---- export and import -----------------------------------------------------------------------

namespace {

// The archive name from the file dialog, made to end in ".zip"; empty when none was chosen.
std::u16string AskArchiveName(HWND owner, const WCHAR* title, bool open) {
  WCHAR buf[FILE_NAME_DLG_PATH] = {};
  GetFileNameDlg(owner, title, TXT_ZIP_FILTER, 0, buf, open, nullptr);
  // The buffer starts zeroed, so a dialog that writes nothing leaves an empty name, which both
  // buttons treat as a cancel.
  if (!buf[0]) return {};
  return CfgArchiveName(buf);
}

}  // namespace

void cDlg_Server::OnBnClickedButtonSaveToFile() {
  if (srvCnfg.State == SRV_STATE_EXPORTED) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR_CAPTION, u"Данные уже экспортированы", nullptr);
    return;
  }
  if (MsgBoxYesNo(TXT_ATTN, u"После экспорта данных сервер будет остановлен.",
                  u"В противном случае все события после экспорта будут потеряны для нового сервера.", u"Отмена",
                  u"Выполнить экспорт") != IDOK)
    return;
  const std::u16string name = AskArchiveName(m_hWnd, u"Введите имя файла для сохранения данных", false);
  if (name.empty()) return;
  cBusyBar busy(this, cBusyBar::Centred);
  // Noted before the work, which may stop the core; a failed export then restarts only a core that
  // ran before and no longer does.
  const bool wasStarted = ServerStarted();
  if (RunPumping([&] { return cmfg_Export(name.c_str()); })) {
    SetSrvState(SRV_STATE_EXPORTED);
    m_BttnSave.EnableWindow(FALSE);
    ShowStateText(TXT_STOPPED_EXPORTED);
    m_bStopped = true;
    // Set before the box is shown, so the 15 minutes (900000 ms) count from the end of the export
    // and not from the closing of the box.
    SetTimer(TimerId(), SRV_QUIT_MS, QuitTimerProc);
    MsgBox(INFO_KIND_INFO, TXT_INFO, u"Экспорт данных завершен", nullptr);
    return;
  }
  MsgBox(INFO_KIND_INFO, TXT_INFO, u"Ошибка экспорта данных", nullptr);
  if (wasStarted && !ServerStarted()) InitServer();
}

void cDlg_Server::OnBnClickedButtonLoadFromFile() {
  const std::u16string name = AskArchiveName(m_hWnd, u"Введите имя файла с данными", true);
  if (name.empty()) return;
  MsgBox(INFO_KIND_INFO, TXT_INFO, u"Закройте все запущенные клиенты", nullptr);
  if (MsgBoxYesNo(TXT_ATTN, u"В процессе импорта данных сервер будет перезапущен.",
                  u"После импорта все текущие данные оборудования и сотрудников будут удалены из БД и заменены на "
                  u"новые.",
                  u"Отмена", u"Продолжить") != IDOK)
    return;
  cBusyBar busy(this, cBusyBar::Centred);
  const bool wasStarted = ServerStarted();
  // Starts as true, so a failure that leaves it alone counts as "nothing changed". Only a false
  // from cmfg_Import leads to the import error state.
  bool kept = true;
  const bool ok = RunPumping([&] { return cmfg_Import(name.c_str(), &kept); });
  if (ok) {
    if (srvCnfg.State != SRV_STATE_NORMAL) SetSrvState(SRV_STATE_NORMAL);
    // An earlier export's end of the program does not apply to the imported server.
    KillTimer(TimerId());
    // RunPumping returns just a bool, so the schema code comes out through this captured variable,
    // with the same meanings of 2 and 3 as in OnInitDialog.
    int r = 0;
    RunPumping([&] {
      r = UpdateDbSchema();
      return true;
    });
    if (r == 3) {
      // Also keeps DestroyWindow from calling FreeServer, as the core is not started on this path.
      m_bDbNewer = true;
      m_bStopped = true;
      m_BttnLoad.EnableWindow(FALSE);
      m_BttnSave.EnableWindow(FALSE);
      ShowStopText(TXT_STOPPED_DB_NEWER);
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR_CAPTION, u"Загруженная база новее программы.",
             u"Сервер остановлен. Установите версию программы не ниже той, из которой выгружены данные.");
      return;
    }
    InitServer();
    cDlg_ServerIP Dlg(this);
    Dlg.DoModal();
    // 0 means the dialog was closed without a choice and all ones that the computer has no
    // address; in both cases the devices keep the address they had.
    if (Dlg.m_IP != 0 && Dlg.m_IP != 0xFFFFFFFF) {
      const DWORD ip = Dlg.m_IP;
      if (!RunPumping([ip] { return HW_ReplaceDstIP(ip); }))
        MsgBox(INFO_KIND_ERR, TXT_SYS_ERR_CAPTION, u"Ошибка импорта данных: Err#6.", u"Ошибка инициализации устройств.");
    } else {
      DBG_ASSERT(Dlg.m_IP != 0, DBG_MODE_WARN);
    }
    // From here on, what an earlier export or failed import left behind is undone: the reason
    // text, the disabled export button, the stopped flag and a hidden list.
    if (r == 2) ShowStateText(TXT_SCHEMA_NOT_UPDATED);
    else if (CWnd* t = GetDlgItem(IDC_SRV_STATE_TEXT)) t->ShowWindow(SW_HIDE);
    m_BttnSave.EnableWindow(TRUE);
    m_bStopped = false;
    LogList.ShowWindow(SW_SHOW);
    MsgBox(INFO_KIND_INFO, TXT_INFO, u"Импорт данных завершен.", u"Перезапустите все запущенные клиенты для обновления данных.");
  } else if (kept) {
    // Nothing was changed: the server goes on as it was before the import.
    if (wasStarted) InitServer();
    MsgBox(INFO_KIND_INFO, TXT_INFO, u"Ошибка импорта данных", nullptr);
  } else {
    // The old data is no longer whole, so the core is not restarted, and this state keeps it from
    // starting in OnInitDialog. The import button stays enabled for another try.
    SetSrvState(SRV_STATE_IMPORT_ERR);
    ShowStateText(TXT_STOPPED_IMPORT_ERR);
    m_BttnSave.EnableWindow(FALSE);
    m_bStopped = true;
    MsgBox(INFO_KIND_INFO, TXT_INFO, u"Ошибка импорта данных", nullptr);
  }
  LOG_MSSG("State: %u", static_cast<unsigned>(srvCnfg.State));
}
